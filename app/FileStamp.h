#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What tells one file from another without reading it: its size, its
// modification time in nanoseconds and its inode.
struct FileStamp {
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::uint64_t inode = 0;
    // The entry is a symbolic link (never one of the outputs made).
    bool link = false;

    bool operator==(const FileStamp&) const = default;
    // Size and time only: what says a source changed (a copy kept in place
    // by an editor gets a new inode but the same content and time).
    bool SameContentAs(const FileStamp& other) const { return size == other.size && modifiedNs == other.modifiedNs; }
};

struct stat;

// The stamp of what stat() or lstat() filled in.
FileStamp StampOfStatus(const struct stat& status);

// The stamp of the entry `path` names, a link itself when it is one; nullopt
// when there is none (or it cannot be reached).
std::optional<FileStamp> StampOfEntry(const std::string& path);

// The stamp of the file `path` leads to, following links.
std::optional<FileStamp> StampOfFile(const std::string& path);
