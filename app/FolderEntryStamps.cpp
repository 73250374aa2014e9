/*
 * Stamps directory entries while keeping the last parent folder open, so that successive paths in
 * one folder are looked up by name alone. Paths grouped by folder gain the most, as each change of
 * folder closes one descriptor and opens another.
 */
#include "app/FolderEntryStamps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

FolderEntryStamps::~FolderEntryStamps()
{
    if (descriptor >= 0)
        close(descriptor);
}

std::optional<FileStamp> FolderEntryStamps::Of(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    // The name runs to the path's end, so it is terminated as it is.
    const char* name = slash == std::string::npos ? path.c_str() : path.c_str() + slash + 1;
    // "a.jpg" gives ".", "/a.jpg" gives "/" and "x/a.jpg" gives "x".
    const std::string_view parent = slash == std::string::npos ? std::string_view(".")
                                    : slash == 0                ? std::string_view("/")
                                                                : std::string_view(path).substr(0, slash);
    // A folder that failed to open is tried again on the next call.
    if (parent != folder || descriptor < 0) {
        if (descriptor >= 0)
            close(descriptor);
        folder = parent;
        descriptor = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (descriptor < 0)
            return StampOfEntry(path);
    }
    struct stat status {};
    // Not following links matches StampOfEntry, the fallback above.
    if (fstatat(descriptor, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return StampOfStatus(status);
}
