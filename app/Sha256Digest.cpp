/*
 * Feeds bytes to a nettle SHA-256 context, in one go for memory or in 64 KiB pieces for a file,
 * and turns the finished context into hex in one shared helper. Both routes give the same digest
 * for the same bytes.
 */
#include "app/Sha256Digest.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include <nettle/sha2.h>

#include "app/DigestHex.h"

namespace {

std::string FinishHex(sha256_ctx& context)
{
    std::array<std::uint8_t, SHA256_DIGEST_SIZE> digest{};
    sha256_digest(&context, digest.size(), digest.data());
    return DigestHex(digest);
}

} // namespace

std::string Sha256Hex(std::string_view bytes)
{
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
    return FinishHex(context);
}

std::optional<std::string> Sha256OfFile(const std::string& path)
{
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;
    sha256_ctx context;
    sha256_init(&context);
    std::array<std::uint8_t, 65536> buffer{};
    bool readOk = true;
    for (;;) {
        const ssize_t got = read(descriptor, buffer.data(), buffer.size());
        if (got == 0)
            break;
        // A signal came before any byte was read: try again. This must be tested before the
        // general failure below.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            readOk = false;
            break;
        }
        sha256_update(&context, static_cast<std::size_t>(got), buffer.data());
    }
    close(descriptor);
    // After a failed read the context covers only part of the file, so no digest is given.
    if (!readOk)
        return std::nullopt;
    return FinishHex(context);
}
