#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bench/LinearLanczosReference.h"
#include "image/LinearLight.h"
#include "image/LinearResampler.h"
#include "support/ImageFixtures.h"

namespace {

struct SizeCase {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t targetWidth;
    std::uint32_t targetHeight;
};
void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }

// Pictures of two-byte samples, in the machine's order, from their samples.
CImage WideImage(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                 const std::vector<std::uint16_t>& samples)
{
    CImage picture;
    picture.SetData(reinterpret_cast<const std::uint8_t*>(samples.data()), width, height, channels, channels * 16);
    return picture;
}

CImage NarrowImage(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                   const std::vector<std::uint16_t>& samples)
{
    CImage picture;
    picture.Allocate(width, height, channels);
    for (std::size_t i = 0; i < samples.size(); ++i)
        picture.GetData()[i] = static_cast<std::uint8_t>(samples[i]);
    return picture;
}

// The picture's samples, of one byte or two.
template <class Sample>
const Sample* SamplesOf(const CImage& picture)
{
    return reinterpret_cast<const Sample*>(picture.GetData());
}

// A smooth picture (a few waves across it, alpha varying too), which a box
// pre-reduction and a direct Lanczos reduction both keep; of two-byte
// samples when `wide`.
CImage SmoothPicture(std::uint32_t width, std::uint32_t height, std::uint32_t channels, bool wide = false)
{
    const std::uint32_t white = wide ? 65535 : 255;
    std::vector<std::uint16_t> samples(std::size_t{width} * height * channels);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            for (std::uint32_t c = 0; c < channels; ++c) {
                const double u = (x + 0.5) / width;
                const double v = (y + 0.5) / height;
                const bool alpha = (channels == 2 || channels == 4) && c == channels - 1;
                const double value = alpha ? 0.55 + 0.4 * std::cos(2.1 * u - 1.7 * v)
                                           : 0.5 + 0.42 * std::sin(4.0 * u + 3.0 * v + 1.3 * c) * std::cos(2.5 * v - u);
                samples[(std::size_t{y} * width + x) * channels + c] =
                    static_cast<std::uint16_t>(std::lround(value * white));
            }
    return wide ? WideImage(width, height, channels, samples) : NarrowImage(width, height, channels, samples);
}

// Rows fed as a decoder streams them: top row first.
CImage Streamed(const CImage& picture, std::uint32_t width, std::uint32_t height)
{
    const bool wide = picture.GetBitsPerPixel() == picture.GetChannels() * 16;
    CLinearResampler resampler(picture.GetWidth(), picture.GetHeight(), picture.GetChannels(), width, height, false,
                               wide);
    const std::size_t rowBytes = std::size_t{picture.GetWidth()} * picture.GetBytesPerPixel();
    for (std::uint32_t y = picture.GetHeight(); y-- > 0;) {
        std::memcpy(resampler.NextRow(), picture.PixelAt(0, y), rowBytes);
        resampler.RowDone();
    }
    return resampler.TakeResult();
}

class LinearResamplerTest : public ::testing::TestWithParam<SizeCase> {};

// Within one level of the floating-point reference, for every layout of
// one-byte and two-byte samples, and the same bytes whether the rows stream
// in top first or the picture is resized whole.
TEST_P(LinearResamplerTest, MatchesTheFloatingPointReferenceOnBothPaths)
{
    const SizeCase& c = GetParam();
    for (const bool wide : {false, true})
    for (std::uint32_t channels = 1; channels <= 4; ++channels) {
        SCOPED_TRACE(std::to_string(channels) + (wide ? " channels of 16 bits" : " channels of 8 bits"));
        const CImage picture = SmoothPicture(c.width, c.height, channels, wide);
        const CImage whole = CLinearResampler::Resize(picture, c.targetWidth, c.targetHeight);
        ASSERT_EQ(whole.GetWidth(), c.targetWidth);
        ASSERT_EQ(whole.GetHeight(), c.targetHeight);
        ASSERT_EQ(whole.GetChannels(), channels);
        EXPECT_EQ(ImageBytes(Streamed(picture, c.targetWidth, c.targetHeight)), ImageBytes(whole));
        const std::vector<double> reference =
            wide ? linear_lanczos_reference::Resize(SamplesOf<std::uint16_t>(picture), c.width, c.height, channels,
                                                    c.targetWidth, c.targetHeight)
                 : linear_lanczos_reference::Resize(SamplesOf<std::uint8_t>(picture), c.width, c.height, channels,
                                                    c.targetWidth, c.targetHeight);
        double worst = 0.0;
        for (std::size_t i = 0; i < reference.size(); ++i) {
            // Where alpha is nearly nothing, colour carries little weight and
            // less precision; the reference's is as loose there.
            const std::size_t pixel = i / channels;
            if ((channels == 2 || channels == 4) && whole.GetData()[pixel * channels + channels - 1] < 8)
                continue;
            worst = std::max(worst, std::abs(whole.GetData()[i] - reference[i]));
        }
        EXPECT_LE(worst, 1.0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, LinearResamplerTest,
    ::testing::Values(SizeCase{"oddSizes", 37, 23, 11, 7}, SizeCase{"justUnderTwo", 199, 151, 100, 76},
                      SizeCase{"justOverTwo", 201, 153, 100, 76}, SizeCase{"largeFactor", 1001, 751, 100, 75},
                      SizeCase{"oddAfterHalvings", 777, 555, 53, 41}, SizeCase{"stretched", 300, 100, 40, 60},
                      SizeCase{"sameSize", 64, 48, 64, 48}, SizeCase{"enlarged", 20, 15, 67, 50},
                      SizeCase{"rowLine", 500, 1, 50, 1}, SizeCase{"columnLine", 1, 300, 1, 40},
                      SizeCase{"shortColumn", 1, 9, 1, 3}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Transparent pixels bring no colour: red squares on fully transparent
// green ones reduce to red at partial alpha, not to a brown blend.
TEST(LinearResamplerAlphaTest, TransparentColourDoesNotBleed)
{
    CImage checkerboard;
    checkerboard.Allocate(64, 48, 4);
    for (std::uint32_t y = 0; y < 48; ++y)
        for (std::uint32_t x = 0; x < 64; ++x) {
            std::uint8_t* p = checkerboard.PixelAt(x, y);
            const bool red = (x / 2 + y / 2) % 2 == 0;
            p[0] = red ? 255 : 0;
            p[1] = red ? 0 : 255;
            p[2] = 0;
            p[3] = red ? 255 : 0;
        }
    for (const auto& [width, height] : {std::pair{16u, 12u}, std::pair{7u, 5u}, std::pair{100u, 75u}}) {
        const CImage reduced = CLinearResampler::Resize(checkerboard, width, height);
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::uint8_t* p = reduced.PixelAt(x, y);
                if (p[3] == 0)
                    continue;
                EXPECT_EQ(p[0], 255) << width << " " << x << "," << y;
                EXPECT_EQ(p[1], 0) << width << " " << x << "," << y;
            }
        // Half the area is opaque, so alpha stays near half away from the
        // enlargement's sharp squares.
        if (width < 64) {
            EXPECT_NEAR(reduced.PixelAt(width / 2, height / 2)[3], 128, 3) << width;
        }
    }
}

// Nothing dark comes in from outside: flat white stays 255 everywhere,
// reduced or enlarged, in every layout.
TEST(LinearResamplerEdgeTest, FlatWhiteStaysWhite)
{
    for (std::uint32_t channels = 1; channels <= 4; ++channels)
        for (const auto& [width, height] : {std::pair{37u, 23u}, std::pair{13u, 10u}, std::pair{200u, 150u}}) {
            CImage white;
            white.Allocate(50, 40, channels);
            std::memset(white.GetData(), 255, white.GetDataSize());
            const CImage resized = CLinearResampler::Resize(white, width, height);
            ASSERT_EQ(resized.GetDataSize(), std::size_t{width} * height * channels);
            for (std::size_t i = 0; i < resized.GetDataSize(); ++i)
                ASSERT_EQ(resized.GetData()[i], 255) << channels << " " << width << " " << i;
        }
}

// Every sRGB level survives the trip to linear light and back, and the way
// back rounds to the nearest level.
TEST(LinearLightTest, TablesRoundTripAndRound)
{
    const std::uint16_t* toLinear = SrgbToLinearTable();
    const std::uint8_t* toSrgb = LinearToSrgbTable();
    for (int level = 0; level < 256; ++level)
        EXPECT_EQ(toSrgb[toLinear[level]], level);
    for (int value = 0; value < 65536; value += 97) {
        const double exact = linear_lanczos_reference::ToSrgb(value / 65535.0) * 255.0;
        EXPECT_LE(std::abs(toSrgb[value] - exact), 0.5 + 1e-9) << value;
    }
    EXPECT_EQ(toLinear[0], 0);
    EXPECT_EQ(toLinear[255], 65535);
}

// An opaque RGBA picture gives the RGB picture's colours; grey gives the
// colour picture's channel; so channel conversions before or after agree.
TEST(LinearResamplerLayoutTest, OpaqueAlphaAndGreyMatchColour)
{
    const CImage rgb = SmoothPicture(211, 97, 3);
    CImage rgba = rgb;
    rgba.ConvertChannels(4);
    const CImage fromRgb = CLinearResampler::Resize(rgb, 50, 23);
    CImage fromRgba = CLinearResampler::Resize(rgba, 50, 23);
    fromRgba.ConvertChannels(3);
    EXPECT_EQ(ImageBytes(fromRgba), ImageBytes(fromRgb));

    const CImage grey = SmoothPicture(211, 97, 1);
    CImage greyAsRgb = grey;
    greyAsRgb.ConvertChannels(3);
    CImage fromGrey = CLinearResampler::Resize(grey, 50, 23);
    fromGrey.ConvertChannels(3);
    EXPECT_EQ(ImageBytes(fromGrey), ImageBytes(CLinearResampler::Resize(greyAsRgb, 50, 23)));
}

// Two-byte samples are kept to the last step: a flat deep picture comes out
// at its nearest level, where its high byte alone would be a level off
// (0x02F0 is 2.93 levels, 0xFF00 is 254.0). Alpha, where there is one, is
// 0xFF00 too.
TEST(LinearResamplerDepthTest, DeepSamplesAreRoundedNotCut)
{
    constexpr std::uint16_t kAlpha = 0xFF00;
    for (std::uint32_t channels = 1; channels <= 4; ++channels)
        for (const std::uint16_t sample : {std::uint16_t{0x02F0}, std::uint16_t{0xFF00}, std::uint16_t{0x8AC0}}) {
            const bool hasAlpha = channels == 2 || channels == 4;
            std::vector<std::uint16_t> samples(61 * 47 * channels, sample);
            for (std::size_t i = channels - 1; hasAlpha && i < samples.size(); i += channels)
                samples[i] = kAlpha;
            const CImage flat = WideImage(61, 47, channels, samples);
            for (const auto& [width, height] : {std::pair{13u, 10u}, std::pair{61u, 47u}, std::pair{90u, 70u}}) {
                const CImage resized = CLinearResampler::Resize(flat, width, height);
                ASSERT_EQ(resized.GetBitsPerPixel(), channels * 8);
                for (std::size_t i = 0; i < resized.GetDataSize(); ++i) {
                    const bool isAlpha = hasAlpha && i % channels == channels - 1;
                    const auto nearest = static_cast<int>(std::lround((isAlpha ? kAlpha : sample) / 257.0));
                    ASSERT_EQ(resized.GetData()[i], nearest) << channels << " " << sample << " " << width << " " << i;
                }
                EXPECT_EQ(ImageBytes(Streamed(flat, width, height)), ImageBytes(resized));
            }
        }
}

TEST(LinearResamplerTest, UnsupportedOrEmptySources)
{
    CImage uneven;
    uneven.Attach(nullptr, 4, 4, 4, 48, false);
    EXPECT_EQ(CLinearResampler::Resize(uneven, 2, 2).GetData(), nullptr);
    CImage noPixels;
    noPixels.Attach(nullptr, 5, 4, 3, 24, false);
    const CImage blank = CLinearResampler::Resize(noPixels, 3, 2);
    ASSERT_EQ(blank.GetDataSize(), 18u);
    EXPECT_EQ(ImageBytes(blank), std::vector<std::uint8_t>(18, 0));
}

} // namespace
