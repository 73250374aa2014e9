/*
 * Copies bytes into an in-memory file and offers a path to it that works within this process while
 * the object lives.
 */
#include "formats/AnonymousFile.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "formats/CodecStatus.h"

AnonymousFile::AnonymousFile(const std::uint8_t* bytes, std::size_t size)
    : descriptor_(memfd_create("plavenor", MFD_CLOEXEC))
{
    if (descriptor_ < 0) {
        SetCodecFailure(CodecStatus::CannotOpen, std::string("cannot make a file in memory: ") + std::strerror(errno));
        return;
    }
    // A write may take only part of the bytes, so each round continues where the last ended.
    for (std::size_t written = 0; written < size;) {
        const ssize_t got = write(descriptor_, bytes + written, size - written);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            SetCodecFailure(CodecStatus::CannotOpen, std::string("cannot fill a file in memory: ") +
                                                         std::strerror(errno));
            return;
        }
        written += static_cast<std::size_t>(got);
    }
    // Set last, so a failure above leaves the path empty.
    path_ = "/proc/self/fd/" + std::to_string(descriptor_);
}

AnonymousFile::~AnonymousFile()
{
    if (descriptor_ >= 0)
        close(descriptor_);
}
