/*
 * Hashes the URI exactly as given, so a different spelling of the same file's URI leads to a
 * different thumbnail name.
 */
#include "app/ThumbnailCacheName.h"

#include <nettle/md5.h>

#include <array>
#include <cstdint>

#include "app/DigestHex.h"

std::string ThumbnailCacheName(const std::string& uri)
{
    md5_ctx context;
    md5_init(&context);
    md5_update(&context, uri.size(), reinterpret_cast<const std::uint8_t*>(uri.data()));
    std::array<std::uint8_t, MD5_DIGEST_SIZE> digest{};
    md5_digest(&context, digest.size(), digest.data());
    return DigestHex(digest) + ".png";
}
