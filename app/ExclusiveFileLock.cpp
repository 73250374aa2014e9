#include "app/ExclusiveFileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

ExclusiveFileLock::ExclusiveFileLock(const std::string& path)
    : descriptor(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666))
{
    // Without the file the catalogue's own locking still keeps its rows
    // whole; only the file moves lose their order.
    if (descriptor < 0)
        return;
    while (flock(descriptor, LOCK_EX) != 0 && errno == EINTR) {
    }
}

ExclusiveFileLock::~ExclusiveFileLock()
{
    if (descriptor >= 0)
        close(descriptor);
}
