#include "app/FolderEntryStamps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FolderEntryStamps::~FolderEntryStamps()
{
    if (descriptor >= 0)
        close(descriptor);
}

std::optional<FileStamp> FolderEntryStamps::Of(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (parent != folder || descriptor < 0) {
        if (descriptor >= 0)
            close(descriptor);
        descriptor = open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        folder = parent;
        if (descriptor < 0)
            return StampOfEntry(path);
    }
    struct stat status {};
    if (fstatat(descriptor, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return StampOfStatus(status);
}
