#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/LoadedImage.h"
#include "formats/PngDecoder.h"
#include "support/CodecTestSupport.h"
#include "support/TestSupport.h"

// The fixtures tests/data/make_modern_fixtures.py makes with Debian's own
// encoders, and the pictures they must decode to: the PNG sources of lossless
// files and the reference decoders' output for lossy ones. Those of
// tests/data/make_wild_fixtures.py, in "wild/", are shaped like files other
// decoders read.

inline std::vector<std::uint8_t> ModernFixture(const std::string& name)
{
    return ReadBytes(TestDataPath("modern/" + name));
}

inline std::vector<std::uint8_t> WildFixture(const std::string& name)
{
    return ReadBytes(TestDataPath("wild/" + name));
}

// A PNG fixture of `folder` through the project's PNG reader (16-bit samples
// keep their high byte).
inline LoadedImage ModernReference(const std::string& name, const std::string& folder = "modern/")
{
    return LoadPNG(TestDataPath(folder + name));
}

// A decoded image against the picture it must match: the same shape and no
// sample further than `tolerance` from the reference's.
inline void ExpectMatchesReference(const LoadedImage& image, const std::string& referenceName, int tolerance,
                                   const std::string& folder = "modern/")
{
    ASSERT_TRUE(image) << LastCodecFailure().reason;
    const LoadedImage reference = ModernReference(referenceName, folder);
    ASSERT_TRUE(reference) << referenceName;
    ExpectShape(image, {reference.width, reference.height, reference.bitsPerPixel});
    const std::vector<std::uint8_t> got = DecodedBytes(image);
    const std::vector<std::uint8_t> want = DecodedBytes(reference);
    ASSERT_EQ(got.size(), want.size());
    int worst = 0;
    for (std::size_t i = 0; i < got.size(); ++i)
        worst = std::max(worst, std::abs(int(got[i]) - int(want[i])));
    EXPECT_LE(worst, tolerance) << "against " << referenceName;
}

// A decoding table row: a fixture, the picture it must match, how closely.
struct ReferenceCase {
    const char* file;
    const char* reference;
    int tolerance;
};

// The fixture `c.file` of `folder` through `decode` matches its reference,
// and the probes agree with what was decoded, which is returned.
inline LoadedImage ExpectDecodesLikeReference(MemoryDecoder decode, const HeaderProbes& probes, const ReferenceCase& c,
                                              const std::string& folder = "modern/")
{
    const std::string path = TestDataPath(folder + c.file);
    const std::vector<std::uint8_t> file = ReadBytes(path);
    LoadedImage image = decode(file.data(), file.size());
    ExpectMatchesReference(image, c.reference, c.tolerance, folder);
    ExpectProbesAnswer(probes, path, {image.width, image.height, image.bitsPerPixel});
    return image;
}
