#include "formats/AtomicFileWriter.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "formats/CodecStatus.h"

namespace {
// Permissions a plain fopen would give: 0666 less the process's umask, read
// once (umask can only be read by setting it).
mode_t NewFileMode()
{
    static const mode_t mode = [] {
        const mode_t mask = umask(022);
        umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

std::string TemporaryPattern(const std::string& target)
{
    const std::size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    return folder + "." + name + ".partial-XXXXXX";
}
} // namespace

AtomicFileWriter::AtomicFileWriter(std::string target) : targetPath(std::move(target))
{
    std::string pattern = TemporaryPattern(targetPath);
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int descriptor = mkostemp(buffer.data(), O_CLOEXEC);
    if (descriptor < 0) {
        SetCodecFailure(CodecStatus::CannotOpen, std::string("cannot create file: ") + std::strerror(errno));
        return;
    }
    temporaryPath = buffer.data();
    fchmod(descriptor, NewFileMode());
    stream = fdopen(descriptor, "wb");
    if (!stream) {
        close(descriptor);
        unlink(temporaryPath.c_str());
        temporaryPath.clear();
        SetCodecFailure(CodecStatus::CannotOpen, "cannot create file");
    }
}

AtomicFileWriter::~AtomicFileWriter()
{
    CloseStream();
    if (!committed && !temporaryPath.empty())
        unlink(temporaryPath.c_str());
}

void AtomicFileWriter::CloseStream()
{
    if (stream && std::fclose(stream) != 0)
        failed = true;
    stream = nullptr;
}

bool AtomicFileWriter::Write(const void* bytes, std::size_t count)
{
    if (!stream || failed)
        return false;
    if (count && std::fwrite(bytes, 1, count, stream) != count) {
        failed = true;
        SetCodecFailure(CodecStatus::WriteFailed, std::string("write failed: ") + std::strerror(errno));
        return false;
    }
    return true;
}

bool AtomicFileWriter::Commit()
{
    if (temporaryPath.empty())
        return false;
    if (stream && std::fflush(stream) != 0)
        failed = true;
    CloseStream();
    if (failed) {
        SetCodecFailure(CodecStatus::WriteFailed, "write failed");
        return false;
    }
    if (std::rename(temporaryPath.c_str(), targetPath.c_str()) != 0) {
        SetCodecFailure(CodecStatus::WriteFailed, std::string("cannot rename into place: ") + std::strerror(errno));
        return false;
    }
    committed = true;
    return true;
}
