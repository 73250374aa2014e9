#pragma once

#include <cstdint>
#include <string>

#include "formats/CollisionName.h"

// The collision rule of every output name: candidate 0 is `name` itself,
// candidate 1 "stem copy.ext", candidate n "stem copy n.ext" (the extension
// is what follows the last '.', "photo.jpg" -> "photo copy 2.jpg").
std::string CollisionCandidate(const std::string& name, std::uint64_t number);

// Puts the finished file `from` in place under `wanted` or, when an entry of
// that name exists, under the first later candidate of `wanted`'s plain name
// that no entry holds at that moment. An existing entry is never replaced,
// also when another program creates it between any check and the move: the
// move itself refuses (rename with RENAME_NOREPLACE, or link and unlink where
// the file system has no such rename) and the next candidate is tried. Both
// paths are in one folder. Returns the name taken; on failure an empty string, `from`
// left as it was and `failure` set.
std::string CommitWithoutReplacing(const std::string& from, const CollisionName& wanted, std::string& failure);

// Moves the file `from` to `to` (one folder) unless an entry named `to`
// exists, in one step that cannot replace one created meanwhile. 0, or an
// errno value (EEXIST when the name is taken).
int MoveWithoutReplacing(const std::string& from, const std::string& to);

// Test seams. The hook runs just before each move is tried, with the
// candidate name, to let a test create that name in the gap; forcing the
// link method tests the path of file systems without RENAME_NOREPLACE.
using CommitRaceHook = void (*)(const std::string& candidate);
void SetCommitRaceHookForTesting(CommitRaceHook hook);
void SetCommitByLinkForTesting(bool on);
