// The decode floor for PNG: zlib's inflate at its fastest on a file's image
// data. The IDAT chunks are joined and fed to inflate 64 KiB at a time into
// a 64 KiB output buffer that stays in cache, as a streaming decoder would
// read; nothing is unfiltered or kept. Used by bench/peers.sh.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>
#include <zlib.h>

namespace {

std::uint32_t BigEndian32(const std::uint8_t* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

bool ReadWholeFile(const char* path, std::vector<std::uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    std::array<std::uint8_t, 1 << 16> block{};
    for (std::size_t got; (got = std::fread(block.data(), 1, block.size(), file)) > 0;)
        bytes.insert(bytes.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
    std::fclose(file);
    return true;
}

// Inflates `compressed` and returns the bytes it gave, or -1 on a zlib error.
long long InflateInPieces(const std::vector<std::uint8_t>& compressed)
{
    constexpr std::size_t kPiece = 1 << 16;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return -1;
    std::vector<std::uint8_t> output(kPiece);
    std::size_t fed = 0;
    int result = Z_OK;
    while (result == Z_OK) {
        if (stream.avail_in == 0 && fed < compressed.size()) {
            const std::size_t piece = std::min(kPiece, compressed.size() - fed);
            stream.next_in = const_cast<Bytef*>(compressed.data() + fed);
            stream.avail_in = static_cast<uInt>(piece);
            fed += piece;
        }
        stream.next_out = output.data();
        stream.avail_out = static_cast<uInt>(output.size());
        result = inflate(&stream, Z_NO_FLUSH);
    }
    const long long produced = static_cast<long long>(stream.total_out);
    inflateEnd(&stream);
    return result == Z_STREAM_END ? produced : -1;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        std::vector<std::uint8_t> file;
        if (!ReadWholeFile(argv[i], file)) {
            std::fprintf(stderr, "%s: cannot read\n", argv[i]);
            return 1;
        }
        std::vector<std::uint8_t> compressed;
        for (std::size_t at = 8; at + 12 <= file.size();) {
            const std::uint32_t length = BigEndian32(&file[at]);
            const std::uint8_t* type = &file[at + 4];
            if (at + 12 + std::uint64_t{length} > file.size())
                break;
            if (std::equal(type, type + 4, "IDAT"))
                compressed.insert(compressed.end(), &file[at + 8], &file[at + 8 + length]);
            at += 12 + length;
        }
        if (InflateInPieces(compressed) < 0) {
            std::fprintf(stderr, "%s: inflate failed\n", argv[i]);
            return 1;
        }
    }
    return 0;
}
