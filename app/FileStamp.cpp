/*
 * Reduces what the system reports about a file to a small comparable stamp; both lookups share one
 * conversion, so their stamps can be compared field by field.
 */
#include "app/FileStamp.h"

#include <sys/stat.h>

FileStamp StampOfStatus(const struct stat& status)
{
    // Widened to 64 bits before multiplying: 2 s and 5 ns become 2000000005.
    return FileStamp{static_cast<std::int64_t>(status.st_size),
                     static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec,
                     static_cast<std::uint64_t>(status.st_ino), S_ISLNK(status.st_mode)};
}

std::optional<FileStamp> StampOfEntry(const std::string& path)
{
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0)
        return std::nullopt;
    return StampOfStatus(status);
}

std::optional<FileStamp> StampOfFile(const std::string& path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return StampOfStatus(status);
}
