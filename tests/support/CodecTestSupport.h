#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "formats/ImageBounds.h"
#include "formats/LoadedImage.h"
#include "support/TestSupport.h"

// Shared checks for codec tests: decoding tables, refusal tables, probes,
// writers, and hostile input. Under the sanitizer build a read or write past
// a buffer fails the hostile-input checks too.
using MemoryDecoder = LoadedImage (*)(const std::uint8_t* bytes, std::size_t size);
using HeaderProbe = int (*)(const std::string& path);
using PixelWriter = bool (*)(const std::string& path, std::uint32_t width, std::uint32_t height,
                             std::uint32_t bitsPerPixel, const std::uint8_t* pixels);

// Little-endian 16-bit values as bytes.
inline std::vector<std::uint8_t> LE16s(std::initializer_list<std::uint16_t> values)
{
    std::vector<std::uint8_t> bytes;
    for (std::uint16_t v : values)
        bytes.insert(bytes.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
    return bytes;
}

// The first `size` bytes of a file.
inline std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> file, std::size_t size)
{
    file.resize(size);
    return file;
}

inline std::vector<std::uint8_t> DecodedBytes(const LoadedImage& image)
{
    const std::size_t count = std::size_t{image.width} * image.height * (image.bitsPerPixel / 8);
    return {image.pixels.get(), image.pixels.get() + count};
}

struct ImageShape {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t bitsPerPixel;
};

// A file and the picture it must decode to.
struct DecodeCase {
    const char* name;
    std::vector<std::uint8_t> file;
    ImageShape shape;
    std::vector<std::uint8_t> pixels; // bottom row first
};
inline void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }

// A file that must be refused, and the status it must be refused with.
struct RefusedCase {
    const char* name;
    std::vector<std::uint8_t> file;
    CodecStatus status;
};
inline void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

// The three header probes of a format.
struct HeaderProbes {
    HeaderProbe width;
    HeaderProbe height;
    HeaderProbe bitsPerPixel;
};

inline void ExpectProbesAnswer(const HeaderProbes& probes, const std::string& path, ImageShape shape)
{
    EXPECT_EQ(probes.width(path), static_cast<int>(shape.width));
    EXPECT_EQ(probes.height(path), static_cast<int>(shape.height));
    EXPECT_EQ(probes.bitsPerPixel(path), static_cast<int>(shape.bitsPerPixel));
}

inline void ExpectShape(const LoadedImage& image, ImageShape shape)
{
    EXPECT_EQ(image.width, shape.width);
    EXPECT_EQ(image.height, shape.height);
    EXPECT_EQ(image.bitsPerPixel, shape.bitsPerPixel);
}

// Decodes the case's file from memory and, stored as `fileName`, asks the probes.
inline void ExpectDecodesAndProbes(MemoryDecoder decode, const HeaderProbes& probes, const DecodeCase& c,
                                   const std::string& fileName)
{
    const LoadedImage image = decode(c.file.data(), c.file.size());
    ASSERT_TRUE(image) << LastCodecFailure().reason;
    ExpectShape(image, c.shape);
    EXPECT_EQ(DecodedBytes(image), c.pixels);

    TemporaryDirectory directory;
    const std::string path = directory.File(fileName);
    WriteBytes(path, c.file);
    ExpectProbesAnswer(probes, path, c.shape);
}

inline void ExpectRefusedWithReason(MemoryDecoder decode, const RefusedCase& c)
{
    ClearCodecFailure();
    EXPECT_FALSE(decode(c.file.data(), c.file.size()));
    EXPECT_EQ(LastCodecFailure().status, c.status);
    EXPECT_FALSE(LastCodecFailure().reason.empty());
}

using FileLoader = LoadedImage (*)(const std::string& path);

// Refused from memory and, stored as `fileName`, from the file, with the
// case's status and a reason, and with nothing printed on standard error:
// for codecs built on libraries that like to print.
inline void ExpectRefusedQuietly(MemoryDecoder decode, FileLoader load, const std::string& fileName,
                                 const RefusedCase& c)
{
    ::testing::internal::CaptureStderr();
    ExpectRefusedWithReason(decode, c);
    TemporaryDirectory directory;
    const std::string path = directory.File(fileName);
    WriteBytes(path, c.file);
    ClearCodecFailure();
    EXPECT_FALSE(load(path));
    EXPECT_EQ(LastCodecFailure().status, c.status);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// A writer that fails keeps an existing file of the target's name and
// leaves no temporary file: once for a depth it refuses, once for a
// folder that does not exist.
inline void ExpectFailedSavesLeaveNoTrace(PixelWriter save, const std::string& fileName, std::uint32_t refusedDepth)
{
    TemporaryDirectory directory;
    const std::string path = directory.File(fileName);
    WriteBytes(path, {1, 2, 3});
    const std::vector<std::uint8_t> pixels(16, 0);
    EXPECT_FALSE(save(path, 2, 2, refusedDepth, pixels.data()));
    EXPECT_EQ(ReadBytes(path), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_FALSE(save(directory.File("missing/" + fileName), 2, 2, 24, pixels.data()));
    EXPECT_EQ(LastCodecFailure().status, CodecStatus::CannotOpen);
    EXPECT_EQ(directory.List(), std::vector<std::string>{fileName});
}

// A decoded image is sane, or a refusal carries a reason.
inline void ExpectSaneResult(const LoadedImage& image, std::size_t position)
{
    if (!image) {
        EXPECT_NE(LastCodecFailure().status, CodecStatus::Ok) << "refused without a status at " << position;
        EXPECT_FALSE(LastCodecFailure().reason.empty()) << "refused without a reason at " << position;
        return;
    }
    EXPECT_TRUE(image.bitsPerPixel == 8 || image.bitsPerPixel == 16 || image.bitsPerPixel == 24 ||
                image.bitsPerPixel == 32)
        << image.bitsPerPixel << " bits at " << position;
    EXPECT_LE(std::uint64_t{image.width} * image.height, kMaxImagePixels) << "at " << position;
    EXPECT_GT(image.width, 0u);
    EXPECT_GT(image.height, 0u);
}

// Every proper prefix of a file decodes to the whole file's pixels (what is
// cut was not needed) or is refused with a reason.
inline void ExpectPrefixesWholeOrRefused(MemoryDecoder decode, const std::vector<std::uint8_t>& file)
{
    ClearCodecFailure();
    const LoadedImage whole = decode(file.data(), file.size());
    ASSERT_TRUE(whole) << LastCodecFailure().reason;
    const std::vector<std::uint8_t> expected = DecodedBytes(whole);
    for (std::size_t length = 0; length < file.size(); ++length) {
        ClearCodecFailure();
        const std::vector<std::uint8_t> prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
        const LoadedImage image = decode(prefix.data(), prefix.size());
        ExpectSaneResult(image, length);
        if (image) {
            EXPECT_EQ(image.width, whole.width) << "prefix of " << length;
            EXPECT_EQ(image.height, whole.height) << "prefix of " << length;
            ASSERT_EQ(DecodedBytes(image), expected) << "prefix of " << length << " decoded to other pixels";
        }
    }
}

// Where a format keeps its width and height.
struct SizeFields {
    std::size_t offset = 0;
    std::size_t length = 0;
};

// Every byte inverted in turn: the decoder refuses with a reason or gives a
// sane image; it never reads or writes outside its buffers. The size fields
// are left alone: an inverted size declares a legitimately huge picture
// (the refusal tables cover those), which only costs time.
inline void ExpectByteFlipsHandled(MemoryDecoder decode, const std::vector<std::uint8_t>& file, SizeFields sizeFields)
{
    std::vector<std::uint8_t> damaged = file;
    for (std::size_t position = 0; position < file.size(); ++position) {
        if (position >= sizeFields.offset && position < sizeFields.offset + sizeFields.length)
            continue;
        damaged[position] = static_cast<std::uint8_t>(~file[position]);
        ClearCodecFailure();
        const LoadedImage image = decode(damaged.data(), damaged.size());
        ExpectSaneResult(image, position);
        if (image)
            (void)DecodedBytes(image);
        damaged[position] = file[position];
    }
}
