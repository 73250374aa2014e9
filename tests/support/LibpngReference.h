#pragma once

// libpng as an independent PNG writer and reader for tests. Only test
// executables that link libpng include this.

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <png.h>

namespace png_test {

// An image as libpng is asked to write it.
struct LibpngSource {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int colourType = PNG_COLOR_TYPE_GRAY;
    int bitDepth = 8;
    int interlace = PNG_INTERLACE_NONE;
    std::vector<std::vector<std::uint8_t>> rows; // top row first, packed as in the file
    std::vector<png_color> palette;
    std::vector<std::uint8_t> paletteAlpha;      // tRNS of a palette image
    bool hasColourKey = false;
    png_color_16 colourKey{};                    // tRNS of a grey or RGB image
    std::vector<std::uint8_t> iccProfile;        // as an iCCP chunk when not empty
};

// What libpng decodes with every sample expanded to 8 bits: palettes to RGB,
// tRNS to alpha, low depths scaled, 16 bits cut to their high byte.
struct ReferenceImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t channels = 0;
    std::vector<std::uint8_t> pixels; // top row first
};

namespace detail {

struct ReadCursor {
    const std::vector<std::uint8_t>* bytes;
    std::size_t position;
};

inline void AppendToVector(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

inline void FlushNothing(png_structp) {}

inline void ReadFromVector(png_structp png, png_bytep data, png_size_t length)
{
    auto* cursor = static_cast<ReadCursor*>(png_get_io_ptr(png));
    if (cursor->position + length > cursor->bytes->size())
        png_error(png, "read past the end of the data");
    std::memcpy(data, cursor->bytes->data() + cursor->position, length);
    cursor->position += length;
}

inline void IgnoreWarning(png_structp, png_const_charp) {}

} // namespace detail

// Every C++ object below is made before setjmp, so a libpng error's longjmp
// skips no destructor.

// Writes `source` with every filter type allowed and small IDAT chunks, so
// the file uses several filters and many IDAT chunks. False on a libpng error.
inline bool EncodeWithLibpng(const LibpngSource& source, std::vector<std::uint8_t>& file)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, detail::IgnoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_bytep> rowPointers;
    for (const auto& row : source.rows)
        rowPointers.push_back(const_cast<png_bytep>(row.data()));
    file.clear();
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &file, detail::AppendToVector, detail::FlushNothing);
    png_set_compression_buffer_size(png, 64);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_set_IHDR(png, info, source.width, source.height, source.bitDepth, source.colourType, source.interlace,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (!source.palette.empty())
        png_set_PLTE(png, info, source.palette.data(), static_cast<int>(source.palette.size()));
    if (!source.paletteAlpha.empty())
        png_set_tRNS(png, info, source.paletteAlpha.data(), static_cast<int>(source.paletteAlpha.size()), nullptr);
    if (source.hasColourKey)
        png_set_tRNS(png, info, nullptr, 0, &source.colourKey);
    if (!source.iccProfile.empty())
        png_set_iCCP(png, info, "profile", PNG_COMPRESSION_TYPE_BASE, source.iccProfile.data(),
                     static_cast<png_uint_32>(source.iccProfile.size()));
    png_write_info(png, info);
    png_write_image(png, rowPointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

namespace detail {

// Apart from the function that calls setjmp, so that no string of it lives
// across the jump (GCC's -Wclobbered).
[[gnu::noinline]] inline void CopyText(png_structp png, png_infop info, std::map<std::string, std::string>& text)
{
    png_textp entries = nullptr;
    const int count = png_get_text(png, info, &entries, nullptr);
    for (int i = 0; i < count; ++i)
        text[entries[i].key] = std::string(entries[i].text, entries[i].text_length);
}

} // namespace detail

// The text chunks libpng finds before the image data of `file`, keyword
// to text. False on a libpng error.
inline bool ReadTextWithLibpng(const std::vector<std::uint8_t>& file, std::map<std::string, std::string>& text)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, detail::IgnoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    detail::ReadCursor cursor{&file, 0};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &cursor, detail::ReadFromVector);
    png_read_info(png, info);
    detail::CopyText(png, info, text);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// Decodes `file` into 8-bit samples. False on a libpng error.
inline bool DecodeWithLibpng(const std::vector<std::uint8_t>& file, ReferenceImage& image)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, detail::IgnoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    detail::ReadCursor cursor{&file, 0};
    std::vector<png_bytep> rowPointers;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &cursor, detail::ReadFromVector);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    image.width = png_get_image_width(png, info);
    image.height = png_get_image_height(png, info);
    image.channels = png_get_channels(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    image.pixels.assign(rowBytes * image.height, 0);
    rowPointers.resize(image.height);
    for (std::uint32_t y = 0; y < image.height; ++y)
        rowPointers[y] = image.pixels.data() + rowBytes * y;
    png_read_image(png, rowPointers.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

} // namespace png_test
