#pragma once

#include <string>
#include <string_view>

// The bare output name for `sourcePath`: its file part (after the last '/'
// or '\'), with the extension after the part's last '.' replaced by
// `extension` ("jpg"), or ".extension" appended when the part has no '.'.
// "C:\pics\scan.tiff" -> "scan.jpg", "notes" -> "notes.jpg".
std::string OutputFileName(std::string_view sourcePath, std::string_view extension);

// `name` itself when no entry of that name exists in the current working
// directory; otherwise the first free one of "stem copy.ext",
// "stem copy 2.ext", "stem copy 3.ext"... (CollisionCandidate in
// formats/NoReplaceCommit.h). A check only: the name is made sure of when the
// file is put in place (CommitWithoutReplacing). Any entry counts as taken: a file
// that cannot be read, a folder, a dangling link. When the directory cannot
// be searched at all, the name in hand is returned and writing it fails.
std::string FreeOutputName(const std::string& name);
