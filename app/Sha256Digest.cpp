#include "app/Sha256Digest.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <memory>

#include <openssl/evp.h>

namespace {

struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

DigestContext StartSha256()
{
    DigestContext context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return nullptr;
    return context;
}

std::string FinishHex(EVP_MD_CTX* context)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context, digest.data(), &length) != 1)
        return {};
    constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 15];
    }
    return text;
}

} // namespace

std::string Sha256Hex(std::string_view bytes)
{
    const DigestContext context = StartSha256();
    if (!context || EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1)
        return {};
    return FinishHex(context.get());
}

std::optional<std::string> Sha256OfFile(const std::string& path)
{
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;
    const DigestContext context = StartSha256();
    std::array<char, 65536> buffer{};
    bool readOk = context != nullptr;
    for (ssize_t got = 0; readOk && (got = read(descriptor, buffer.data(), buffer.size())) != 0;)
        readOk = got > 0 && EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(got)) == 1;
    close(descriptor);
    if (!readOk)
        return std::nullopt;
    return FinishHex(context.get());
}
