/*
 * Serves stretches of bytes from a memory block or an open file through the same calls. When
 * `bytes_` is set, Read() returns a view into the block; otherwise ReadInto() fills the buffer
 * from the file. Each call names its own offset, so stretches may be read in any order.
 */
#include "formats/BlockSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "formats/CodecStatus.h"
#include "formats/FileBytes.h"

std::uint32_t RowsPerBlock(std::size_t rowBytes)
{
    constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
    // The inner max avoids a division by zero, the outer one keeps a row larger than the block.
    // Rows of 3000 bytes give 349, a row of 2 MiB gives 1.
    return static_cast<std::uint32_t>(std::max<std::size_t>(1, kBlockBytes / std::max<std::size_t>(rowBytes, 1)));
}

BlockSource::BlockSource(const std::string& path) : descriptor_(open(path.c_str(), O_RDONLY | O_CLOEXEC))
{
    if (descriptor_ < 0) {
        SetCodecFailure(CodecStatus::CannotOpen, std::string("cannot open file: ") + std::strerror(errno));
        return;
    }
    struct stat info {};
    // Asks about the descriptor, not the path, so the answer is about the file actually opened.
    if (fstat(descriptor_, &info) != 0 || !S_ISREG(info.st_mode)) {
        SetCodecFailure(CodecStatus::CannotOpen, "not a regular file");
    } else if (static_cast<std::uint64_t>(info.st_size) > kMaxFileBytes) {
        SetCodecFailure(CodecStatus::TooLarge, "file too large");
    } else {
        size_ = static_cast<std::uint64_t>(info.st_size);
        return;
    }
    close(descriptor_);
    // Makes IsOpen() false and keeps the destructor from closing the descriptor again.
    descriptor_ = -1;
}

BlockSource::~BlockSource()
{
    if (descriptor_ >= 0)
        close(descriptor_);
}

std::span<const std::uint8_t> BlockSource::Read(std::uint64_t offset, std::size_t count)
{
    // Checked first so that size_ - offset cannot wrap around.
    if (offset >= size_)
        return {};
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - offset));
    if (bytes_)
        return {bytes_ + offset, wanted};
    if (buffer_.size() < wanted)
        buffer_.resize(wanted);
    return {buffer_.data(), ReadInto(offset, buffer_.data(), wanted)};
}

std::size_t BlockSource::ReadInto(std::uint64_t offset, std::uint8_t* destination, std::size_t count)
{
    if (offset >= size_)
        return 0;
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - offset));
    // An empty read may come with no buffer at all, which memcpy must not see.
    if (wanted == 0)
        return 0;
    if (bytes_) {
        std::memcpy(destination, bytes_ + offset, wanted);
        return wanted;
    }
    std::size_t got = 0;
    // pread may deliver less than asked, so the rest is requested again; 0 means the file now ends
    // earlier than when it was opened.
    while (descriptor_ >= 0 && got < wanted) {
        const ssize_t read = pread(descriptor_, destination + got, wanted - got, static_cast<off_t>(offset + got));
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            break;
        got += static_cast<std::size_t>(read);
    }
    return got;
}
