// The decode floor for PNG: reads a file, joins its IDAT chunks and inflates
// them with zlib in one call. No unfiltering, no output. Used by bench/peers.sh.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>
#include <zlib.h>

namespace {
std::uint32_t BigEndian32(const std::uint8_t* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::vector<std::uint8_t> compressed;
        std::uint64_t rawSize = 0;
        for (std::size_t at = 8; at + 12 <= file.size();) {
            const std::uint32_t length = BigEndian32(&file[at]);
            const std::uint8_t* type = &file[at + 4];
            if (at + 12 + std::uint64_t{length} > file.size())
                break;
            if (std::equal(type, type + 4, "IHDR")) {
                const std::uint32_t width = BigEndian32(&file[at + 8]);
                const std::uint32_t height = BigEndian32(&file[at + 12]);
                const unsigned channels[] = {1, 0, 3, 1, 2, 0, 4};
                const unsigned colourType = file[at + 17] <= 6 ? file[at + 17] : 0;
                rawSize = (std::uint64_t{width} * channels[colourType] * file[at + 16] / 8 + 1) * height;
            } else if (std::equal(type, type + 4, "IDAT")) {
                compressed.insert(compressed.end(), &file[at + 8], &file[at + 8 + length]);
            }
            at += 12 + length;
        }
        std::vector<std::uint8_t> raw(rawSize);
        uLongf produced = static_cast<uLongf>(raw.size());
        if (uncompress(raw.data(), &produced, compressed.data(), static_cast<uLong>(compressed.size())) != Z_OK) {
            std::fprintf(stderr, "%s: inflate failed\n", argv[i]);
            return 1;
        }
    }
    return 0;
}
