#pragma once

#include <string>

#include "formats/CollisionName.h"

// `name` (a path: bare names are in the working directory) itself when no
// entry of that name exists; otherwise the first free one of "stem copy.ext",
// "stem copy 2.ext", "stem copy 3.ext"... (CollisionCandidate in
// formats/NoReplaceCommit.h), kept as plain name and number. A check only:
// the name is made sure of when the file is put in place
// (CommitWithoutReplacing, which goes on from the returned candidate when it
// is taken meanwhile). Any entry counts as taken: a file that cannot be read,
// a folder, a dangling link. When the directory cannot
// be searched at all, the name in hand is returned and writing it fails.
CollisionName FreeOutputName(const std::string& name);
