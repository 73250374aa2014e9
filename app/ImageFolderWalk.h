#pragma once

#include <string>
#include <vector>

// One image file found in a folder.
struct FoundImageFile {
    // The folder as given, joined with the path below it ("photos/2024/a.jpg").
    std::string path;
    // The folder holding the file, relative to the one given: "" for the
    // given folder itself, "2024" or "2024/jan" below it.
    std::string subfolder;
};

// What a walk found, and the folders it could not read.
struct ImageFolderContents {
    std::vector<FoundImageFile> files;
    // "cannot read folder 'photos/locked': Permission denied", one a folder.
    std::vector<std::string> problems;
    // The given folder has subfolders (walked or not), for telling a user
    // whose folder held no images that -r would look further.
    bool hasSubfolders = false;
};

// The image files in `folder`, and with `recursive` in its subfolders too.
// A file is an image when the format table recognises its content's
// signature or its name (so "IMG.JPG", a JPEG without extension and a PNG
// named ".jpg" are found); other files are left out silently. Entries whose
// name starts with '.' are skipped; a symbolic link to a file counts as that
// file, a link to a folder is never followed, so a walk cannot loop. Entries
// are taken in byte order of their names, and a subfolder is walked where its
// name falls among the files (depth first), so the result is reproducible.
// A subfolder that is `skipFolder` (the same folder, by any path) is never
// walked into, so that the outputs of a job are not taken as its sources.
ImageFolderContents FindImageFiles(const std::string& folder, bool recursive, const std::string& skipFolder = {});
