// Files written by other programs (Pillow, ImageMagick; see
// tests/data/make_bmp_tga_fixtures.py) must load as the pictures they hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formats/Bmp.h"
#include "formats/FormatTable.h"
#include "formats/Tga.h"
#include "support/CodecTestSupport.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One line of expected_pixels.txt: name width height bits-per-pixel hex-pixels.
struct FixtureCase {
    // Both the file's name inside bmp_tga and the choice of codec, since IsBmp looks only at its
    // ending.
    std::string name;
    ImageShape shape{};
    Bytes pixels;
};
void PrintTo(const FixtureCase& c, std::ostream* out) { *out << c.name; }

// Takes two digits per byte, so "0aff" gives 0x0A, 0xFF. The i + 1 bound drops an odd last digit
// and makes an empty string give no bytes.
Bytes FromHex(const std::string& hex)
{
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// A manifest that can't be opened gives an empty list rather than an error; ListsEveryFixtureFile
// turns that into a failure.
std::vector<FixtureCase> ReadManifest()
{
    std::vector<FixtureCase> cases;
    std::ifstream in(TestDataPath("bmp_tga/expected_pixels.txt"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        FixtureCase c;
        std::string hex;
        // Extraction stops at the first field that fails, so blank or incomplete lines are
        // skipped.
        if (fields >> c.name >> c.shape.width >> c.shape.height >> c.shape.bitsPerPixel >> hex) {
            c.pixels = FromHex(hex);
            cases.push_back(std::move(c));
        }
    }
    return cases;
}

bool IsBmp(const std::string& name) { return name.ends_with(".bmp"); }

class FixtureTest : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(FixtureTest, LoadsThroughTheFormatTableAsTheExpectedPixels)
{
    const FixtureCase& c = GetParam();
    const std::string path = TestDataPath("bmp_tga/" + c.name);
    const ImageFormat* format = FindFormatForReading(path);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->id, IsBmp(c.name) ? ImageFormatId::Bmp : ImageFormatId::Tga);

    LoadedImage image = format->load(path);
    // The assertion ends the test here, before a failed load could be used as an image below.
    ASSERT_TRUE(image) << LastCodecFailure().reason;
    ExpectShape(image, c.shape);
    EXPECT_EQ(DecodedBytes(image), c.pixels);
    ExpectProbesAnswer({format->getWidth, format->getHeight, format->getBitsPerPixel}, path, c.shape);
}

TEST_P(FixtureTest, EveryPrefixIsWholeOrRefused)
{
    const FixtureCase& c = GetParam();
    ExpectPrefixesWholeOrRefused(IsBmp(c.name) ? DecodeBMP : DecodeTGA, ReadBytes(TestDataPath("bmp_tga/" + c.name)));
}

TEST_P(FixtureTest, FlippedBytesAreHandled)
{
    const FixtureCase& c = GetParam();
    const Bytes file = ReadBytes(TestDataPath("bmp_tga/" + c.name));
    // Byte 14 is the low byte of the BMP info header's size. A 12-byte header stores width and
    // height in 16 bits each, 4 bytes from offset 18; larger ones use 32 bits each, 8 bytes. TGA
    // keeps its two 16-bit sizes at offset 12.
    if (IsBmp(c.name))
        ExpectByteFlipsHandled(DecodeBMP, file, {18, file[14] == 12 ? 4u : 8u});
    else
        ExpectByteFlipsHandled(DecodeTGA, file, {12, 4});
}

INSTANTIATE_TEST_SUITE_P(Files, FixtureTest, ::testing::ValuesIn(ReadManifest()), [](const auto& testInfo) {
    std::string name = testInfo.param.name;
    // GoogleTest allows no dots in parameter names. The extension stays part of the name, so a.bmp
    // and a.tga remain distinct as a_bmp and a_tga.
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
});

TEST(FixtureManifestTest, ListsEveryFixtureFile)
{
    std::vector<std::string> listed;
    for (const FixtureCase& c : ReadManifest())
        listed.push_back(c.name);
    std::vector<std::string> present;
    for (const auto& entry : std::filesystem::directory_iterator(TestDataPath("bmp_tga")))
        if (entry.path().extension() != ".txt")
            present.push_back(entry.path().filename().string());
    // Directory order is unspecified, so both lists are sorted before comparing. A file without a
    // manifest line, a line without a file and a name listed twice all fail the comparison.
    std::sort(listed.begin(), listed.end());
    std::sort(present.begin(), present.end());
    EXPECT_FALSE(listed.empty());
    EXPECT_EQ(listed, present);
}

} // namespace
