/*
 * Checks and loads files for the decoders, recording a codec failure when a file is refused.
 * AcceptFile holds the shared rule, a regular file within the size limit, for both the path check
 * and the full read. ReadFileHead stands apart: it neither checks the file nor records a failure.
 */
#include "formats/FileBytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>

#include "formats/CodecStatus.h"

namespace {
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

void RecordCannotOpen()
{
    // errno must still be that of the failed call, so nothing that could change it may come in
    // between.
    SetCodecFailure(CodecStatus::CannotOpen, std::string("cannot open file: ") + std::strerror(errno));
}

// Records why a file described by `info` (when `described`) is not read;
// true when it is.
bool AcceptFile(bool described, const struct stat& info)
{
    if (!described || !S_ISREG(info.st_mode)) {
        SetCodecFailure(CodecStatus::CannotOpen, "not a regular file");
        return false;
    }
    // A file of exactly kMaxFileBytes, 1074790400 bytes, is still accepted.
    if (static_cast<std::uint64_t>(info.st_size) > kMaxFileBytes) {
        SetCodecFailure(CodecStatus::TooLarge, "file too large");
        return false;
    }
    return true;
}
} // namespace

bool CheckFileToRead(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        RecordCannotOpen();
        return false;
    }
    return AcceptFile(true, info);
}

bool ReadFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        RecordCannotOpen();
        return false;
    }
    struct stat info {};
    // Asking the open stream rather than the path describes the very file that is read, even if
    // the path is replaced meanwhile.
    if (!AcceptFile(fstat(fileno(file.get()), &info) == 0, info))
        return false;
    bytes.resize(static_cast<std::size_t>(info.st_size));
    // An empty vector may have a null data pointer, so fread is skipped; an empty file succeeds
    // with no bytes.
    const std::size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file.get());
    if (got != bytes.size()) {
        // The file changed under us or could not be read; keep what arrived.
        bytes.resize(got);
        if (std::ferror(file.get())) {
            SetCodecFailure(CodecStatus::CannotOpen, "read error");
            return false;
        }
    }
    return true;
}

long ReadFileHead(const std::string& path, std::uint8_t* buffer, std::size_t count)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return -1;
    return static_cast<long>(std::fread(buffer, 1, count, file.get()));
}

LoadedImage DecodeFileBytes(const std::string& path, LoadedImage (*decode)(const std::uint8_t*, std::size_t))
{
    std::vector<std::uint8_t> bytes;
    if (!ReadFileBytes(path, bytes))
        return {};
    return decode(bytes.data(), bytes.size());
}
