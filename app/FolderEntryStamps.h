#pragma once

#include <optional>
#include <string>

#include "app/FileStamp.h"

// Stamps of entries (links not followed) looked up by name through a handle
// on the folder of the one asked for before: the entries of one folder,
// asked for in a row, then cost one short lookup each rather than a walk of
// the whole path. Holds at most one folder open.
class FolderEntryStamps {
public:
    FolderEntryStamps() = default;
    ~FolderEntryStamps();
    FolderEntryStamps(const FolderEntryStamps&) = delete;
    FolderEntryStamps& operator=(const FolderEntryStamps&) = delete;

    // As StampOfEntry(path).
    std::optional<FileStamp> Of(const std::string& path);

private:
    std::string folder;
    int descriptor = -1;
};
