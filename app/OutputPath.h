#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "app/OutputPlacement.h"
#include "job/OutputPicture.h"

// The source's file part (after the last '/' or '\') without its last
// extension: "C:\pics\scan.tiff" -> "scan", "notes" -> "notes".
std::string_view SourceNameStem(std::string_view sourcePath);

// The folder the output of file number `index` goes into: the placement's
// folder joined with the file's subfolder; "" is the working directory.
std::string OutputFolderFor(const OutputPlacement& placement, std::size_t index);

// The path file number `index` of a job wants for its output, before the
// collision rule: its output folder, then the name template with every "%s"
// replaced by SourceNameStem(sourcePath), then '.' and `extension`.
// ("out", "tn_%s", "photos/a.png", "jpg") -> "out/tn_a.jpg". With `picture`,
// "%w" and "%h" stand for its own width and height and "%W" and "%H" for its
// box's ("%s-%Wx%H" -> "a-160x120"); without, they are kept as written.
std::string WantedOutputPath(const OutputPlacement& placement, std::size_t index, std::string_view sourcePath,
                             std::string_view extension, const OutputPicture* picture = nullptr);

// The name template a job of `boxCount` boxes uses: with several boxes, one
// naming no size gets "-%Wx%H" after it, so that every box has a name of its
// own that does not depend on timing ("" -> "%s-%Wx%H").
std::string NameTemplateForBoxes(const std::string& nameTemplate, std::size_t boxCount);

// Creates the output folders of a job of `fileCount` files where missing
// (the placement's folder and each file's subfolder, with their parents).
// False, with `failure` in words, when one cannot be made.
bool CreateOutputFolders(const OutputPlacement& placement, std::size_t fileCount, std::string& failure);

// Checks that a file can be created in each output folder of a job of
// `fileCount` files (the working directory when the placement has none), by
// creating and removing a hidden one, so that a folder that cannot be written
// is one error before any file is read. False, with `failure` in words
// ("cannot write to output folder 'thumbs': Permission denied"), otherwise.
bool CheckOutputFoldersWritable(const OutputPlacement& placement, std::size_t fileCount, std::string& failure);
