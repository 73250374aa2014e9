// Damaged versions of every image fixture, decoded by every reader: each
// either gives a sane image whose whole buffer can be read, or is refused
// with a reason. Under the sanitizer build any read or write outside a
// buffer fails here too.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "formats/Bmp.h"
#include "formats/FormatTable.h"
#include "formats/Gif.h"
#include "formats/Heif.h"
#include "formats/ImageBounds.h"
#include "formats/Jpeg.h"
#include "formats/JpegXl.h"
#include "formats/PngDecoder.h"
#include "formats/PngEncoder.h"
#include "formats/Raw.h"
#include "formats/Tga.h"
#include "formats/Tiff.h"
#include "formats/WebP.h"
#include "job/ColourTransformCache.h"
#include "job/Resize.h"
#include "support/CodecTestSupport.h"
#include "support/HostileImageFiles.h"
#include "support/ImageFixtures.h"
#include "support/PhotoFixtures.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kHostilePixelLimit = std::uint64_t{1} << 20;

MemoryDecoder DecoderForName(const std::string& name)
{
    const ImageFormat* format = FindFormatByExtension(name);
    if (!format)
        return nullptr;
    switch (format->id) {
    case ImageFormatId::Jpeg: return DecodeJPEG;
    case ImageFormatId::Bmp: return DecodeBMP;
    case ImageFormatId::Png: return DecodePNG;
    case ImageFormatId::Tga: return DecodeTGA;
    case ImageFormatId::Tiff: return DecodeTIFF;
    case ImageFormatId::Heic:
    case ImageFormatId::Avif: return DecodeHEIF;
    case ImageFormatId::WebP: return DecodeWEBP;
    case ImageFormatId::JpegXl: return DecodeJXL;
    case ImageFormatId::Gif: return DecodeGIF;
    case ImageFormatId::Raw: return DecodeRAW;
    }
    return nullptr;
}

struct Fixture {
    std::string name;
    Bytes bytes;
};
void PrintTo(const Fixture& c, std::ostream* out) { *out << c.name << " (" << c.bytes.size() << " bytes)"; }

// Committed fixtures and fuzz seeds, files our own writers make, and the
// made files whose headers ask libraries for huge allocations.
std::vector<Fixture> AllFixtures()
{
    std::vector<Fixture> fixtures;
    const std::filesystem::path data = TestDataPath("");
    for (const auto& root : {data, (data / ".." / ".." / "fuzz" / "seeds").lexically_normal()}) {
        if (!std::filesystem::exists(root))
            continue; // the test below names what is missing
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
            if (entry.is_regular_file() && DecoderForName(entry.path().string()))
                fixtures.push_back({entry.path().filename().string(), ReadBytes(entry.path().string())});
    }
    TemporaryDirectory directory;
    for (const ImageFormat& format : ImageFormats()) {
        if (!format.save)
            continue;
        for (std::uint32_t bits : {8u, 24u, 32u}) {
            const Bytes pixels = SeededBytes(7 * 5 * bits / 8, bits);
            const std::string name = std::string("written") + std::to_string(bits) + "." + format.extensions[0];
            if (format.save(directory.File(name), 7, 5, bits, pixels.data(), 90))
                fixtures.push_back({name, ReadBytes(directory.File(name))});
        }
    }
    for (HostileImageFile& file : HostileImageFiles())
        fixtures.push_back({file.name, std::move(file.bytes)});
    // Files carrying an Exif orientation and a colour profile, so damage
    // reaches the metadata parsers too.
    const CImage picture = RandomImage(7, 5, 3, 40);
    const Bytes exif = ExifPayload(6, true);
    const Bytes profile = FreeIccProfile("compatibleWithAdobeRGB1998.icc");
    fixtures.push_back({"tagged.jpg", TaggedJpeg(picture, exif, profile, 200)});
    fixtures.push_back({"tagged.png", TaggedPng(picture, exif, profile)});
    fixtures.push_back({"tagged.tif", TaggedTiff(picture, 6, profile)});
    std::sort(fixtures.begin(), fixtures.end(), [](const Fixture& a, const Fixture& b) { return a.name < b.name; });
    return fixtures;
}

// Decodes one damaged file and reads the whole result.
void ExpectHandled(MemoryDecoder decode, const Bytes& file, const std::string& what)
{
    // Damaged headers often declare giant sizes that run-length data may
    // legitimately fill with a few bytes; a lower bound keeps each case quick.
    const ScopedImagePixelLimit limit(kHostilePixelLimit);
    ClearCodecFailure();
    const LoadedImage image = decode(file.data(), file.size());
    SCOPED_TRACE(what);
    ExpectSaneResult(image, 0);
    EXPECT_LE(std::uint64_t{image.width} * image.height, kHostilePixelLimit);
    if (image) {
        const Bytes pixels = DecodedBytes(image);
        ASSERT_EQ(pixels.size(), std::size_t{image.width} * image.height * image.bitsPerPixel / 8);
    }
}

class HostileInputTest : public ::testing::TestWithParam<Fixture> {};

TEST_P(HostileInputTest, TruncatedAtManyLengths)
{
    const Fixture& fixture = GetParam();
    const MemoryDecoder decode = DecoderForName(fixture.name);
    const std::size_t size = fixture.bytes.size();
    const std::size_t step = std::max<std::size_t>(1, size / 150);
    for (std::size_t length = 0; length < size; length += (length < 64 ? 1 : step))
        ExpectHandled(decode, Cut(fixture.bytes, length), "cut at " + std::to_string(length));
}

TEST_P(HostileInputTest, SeededByteFlips)
{
    const Fixture& fixture = GetParam();
    const MemoryDecoder decode = DecoderForName(fixture.name);
    std::mt19937 random(static_cast<std::uint32_t>(fixture.bytes.size()));
    for (int round = 0; round < 300; ++round) {
        Bytes damaged = fixture.bytes;
        // Mostly the headers, where damage changes what is allocated and read.
        const std::size_t span = round % 3 == 0 ? damaged.size() : std::min<std::size_t>(damaged.size(), 96);
        for (int flips = 1 + round % 4; flips > 0; --flips)
            damaged[random() % span] ^= static_cast<std::uint8_t>(1 + random() % 255);
        ExpectHandled(decode, damaged, "flip round " + std::to_string(round));
    }
}

TEST_P(HostileInputTest, HeaderFieldOverrides)
{
    // Zero, one, huge and negative sizes and lengths past the end, written as
    // 16- and 32-bit fields in both byte orders over the first bytes.
    const Fixture& fixture = GetParam();
    const MemoryDecoder decode = DecoderForName(fixture.name);
    const std::uint32_t values[] = {0, 1, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    const std::size_t end = std::min<std::size_t>(fixture.bytes.size(), 64);
    for (std::size_t offset = 0; offset < end; ++offset) {
        for (std::uint32_t value : values) {
            for (std::size_t width : {2u, 4u}) {
                if (offset + width > fixture.bytes.size())
                    continue;
                for (bool bigEndian : {false, true}) {
                    Bytes damaged = fixture.bytes;
                    for (std::size_t i = 0; i < width; ++i) {
                        const std::size_t shift = 8 * (bigEndian ? width - 1 - i : i);
                        damaged[offset + i] = static_cast<std::uint8_t>(value >> shift);
                    }
                    ExpectHandled(decode, damaged,
                                  "field at " + std::to_string(offset) + " = " + std::to_string(value));
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, HostileInputTest, ::testing::ValuesIn(AllFixtures()),
                         [](const auto& testInfo) {
                             std::string name = testInfo.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name + "_" + std::to_string(testInfo.index);
                         });

TEST(HostileInputTest, EveryFormatHasFixtures)
{
    const std::vector<Fixture> fixtures = AllFixtures();
    for (const ImageFormat& format : ImageFormats())
        EXPECT_TRUE(std::any_of(fixtures.begin(), fixtures.end(), [&](const Fixture& fixture) {
            return FindFormatByExtension(fixture.name) == &format;
        })) << format.name;
}

TEST(HostileInputTest, FixturesAndFuzzSeedsAreBothIncluded)
{
    const std::vector<Fixture> fixtures = AllFixtures();
    for (const char* name : {"bmp_rle8.bmp", "tga_mapped_rle.tga", "progressive.jpg", "cmyk.jpg", "interlaced.png",
                             "big-endian.tif", "lzw-alpha.tif", "phone.heic", "deep10.avif", "animated.webp",
                             "lossless_alpha.jxl", "interlaced.gif", "preview.dng"})
        EXPECT_TRUE(std::any_of(fixtures.begin(), fixtures.end(),
                                [&](const Fixture& fixture) { return fixture.name == name; }))
            << name;
}

// Under the full size bound, as in a real batch: each made file is refused
// from its header with its own reason, from memory and from a file, and the
// library prints nothing. Under the sanitizer build an allocation it fails to
// prevent aborts the test.
TEST(HostileInputTest, HugeDeclarationsAreRefusedBeforeTheLibraryAllocates)
{
    TemporaryDirectory directory;
    for (const HostileImageFile& file : HostileImageFiles()) {
        SCOPED_TRACE(file.name);
        ASSERT_FALSE(file.bytes.empty());
        const ImageFormat* format = FindFormatByExtension(file.name);
        ASSERT_NE(format, nullptr);
        const std::string path = directory.File(file.name);
        WriteBytes(path, file.bytes);
        ::testing::internal::CaptureStderr();
        ClearCodecFailure();
        EXPECT_FALSE(DecoderForName(file.name)(file.bytes.data(), file.bytes.size()));
        const CodecFailure fromMemory = LastCodecFailure();
        ClearCodecFailure();
        EXPECT_FALSE(format->load(path));
        const CodecFailure fromFile = LastCodecFailure();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        for (const CodecFailure& failure : {fromMemory, fromFile}) {
            EXPECT_EQ(failure.status, file.status) << failure.reason;
            EXPECT_NE(failure.reason.find(file.reasonPart), std::string::npos) << failure.reason;
        }
    }
}

TEST(HostileInputTest, FileLoadersRefuseDamagedFiles)
{
    TemporaryDirectory directory;
    for (const Fixture& fixture : AllFixtures()) {
        const std::string path = directory.File("cut-" + fixture.name);
        WriteBytes(path, Cut(fixture.bytes, fixture.bytes.size() / 3));
        const ImageFormat* format = FindFormatForReading(path);
        ASSERT_NE(format, nullptr) << fixture.name;
        ClearCodecFailure();
        ExpectSaneResult(format->load(path), 0);
    }
}

// A file whose metadata is damaged but whose picture is whole.
struct DamagedMetadataCase {
    std::string name;
    std::string fileName;
    Bytes file;
    std::uint8_t orientation;
    bool profileKept;
};

Bytes CutBytes(Bytes bytes, std::size_t size)
{
    bytes.resize(size);
    return bytes;
}

Bytes WithByte(Bytes bytes, std::size_t offset, std::uint8_t value)
{
    bytes[offset] = value;
    return bytes;
}

std::vector<DamagedMetadataCase> DamagedMetadataCases()
{
    const CImage picture = RandomImage(9, 6, 3, 41);
    const Bytes exif = ExifPayload(6, false);
    const Bytes profile = FreeIccProfile("compatibleWithAdobeRGB1998.icc");
    // Bytes 4-7 of the payload hold the IFD offset; its header declares the
    // profile's size in its first 4 bytes.
    const Bytes ifdOutside = WithByte(exif, 5, 0x40);
    const Bytes shortProfile = CutBytes(profile, 100);
    Bytes notDeflate = TaggedPng(picture, {}, profile);
    // The zlib stream starts after the chunk head (8), "test", 0 and method 0:
    // a wrong compression method in its first byte.
    notDeflate[33 + 8 + 6] = 0x0F;
    return {
        {"JpegExifCut", "a.jpg", TaggedJpeg(picture, CutBytes(exif, 12), {}), 1, false},
        {"JpegIfdOutsideSegment", "b.jpg", TaggedJpeg(picture, ifdOutside, {}), 1, false},
        {"JpegProfileShorterThanItsHeader", "c.jpg", TaggedJpeg(picture, {}, shortProfile), 1, true},
        {"PngExifCut", "d.png", TaggedPng(picture, CutBytes(exif, 20), {}), 1, false},
        {"PngIfdOutsideChunk", "e.png", TaggedPng(picture, ifdOutside, {}), 1, false},
        {"PngProfileDoesNotInflate", "f.png", notDeflate, 1, false},
        {"PngProfileShorterThanItsHeader", "g.png", TaggedPng(picture, {}, shortProfile), 1, true},
        {"TiffProfileShorterThanItsHeader", "h.tif", TaggedTiff(picture, 0, shortProfile), 1, true},
    };
}

class DamagedMetadataTest : public ::testing::TestWithParam<DamagedMetadataCase> {};

TEST_P(DamagedMetadataTest, PictureStillConvertsAsStored)
{
    const DamagedMetadataCase& c = GetParam();
    const MemoryDecoder decode = DecoderForName(c.fileName);
    ClearCodecFailure();
    const LoadedImage loaded = decode(c.file.data(), c.file.size());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(LastCodecFailure().status, CodecStatus::Ok);
    EXPECT_EQ(loaded.orientation, c.orientation);
    EXPECT_EQ(loaded.iccProfile.empty(), !c.profileKept);

    // The whole pipeline, everything on: written, with the profile refused.
    TemporaryDirectory directory;
    WriteBytes(directory.File(c.fileName), c.file);
    CResize job(false, false, true, false, false, 100, 75, 75, false);
    job.SetAutoOrient(true);
    job.SetColourTransforms(std::make_shared<CColourTransformCache>());
    const ConversionOutcome outcome = job.Process(directory.File(c.fileName), directory.File("out.png"));
    ASSERT_TRUE(outcome.Produced()) << outcome.failureReason;
    EXPECT_EQ(outcome.messages.size(), c.profileKept ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedMetadataTest, ::testing::ValuesIn(DamagedMetadataCases()),
                         [](const auto& param) { return param.param.name; });

} // namespace
