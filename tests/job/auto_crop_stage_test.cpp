/*
 * Checks that cropping comes before the output size is worked out. The same picture, a block
 * centred on a plain background, goes through a whole CResize job as a BMP file and straight
 * through RunAutoCropStage. A cropped result is recognised by its size and by holding the block's
 * colour alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "job/AutoCropStage.h"
#include "job/Resize.h"
#include "support/ImageFixtures.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes kBackground{240, 230, 220};
const Bytes kBlock{10, 90, 170};

// 200 x 100 of one colour with a 100 x 50 block of another in its middle.
CImage BlockPicture()
{
    CImage image = UniformImage(200, 100, 3, 0);
    for (std::uint32_t y = 0; y < 100; ++y)
        for (std::uint32_t x = 0; x < 200; ++x) {
            // The ranges are half open: x from 50 to 149 is 100 pixels and y from 25 to 74 is 50,
            // so the block has the same 2:1 shape as the picture.
            const bool inBlock = x >= 50 && x < 150 && y >= 25 && y < 75;
            std::copy_n((inBlock ? kBlock : kBackground).begin(), 3, image.PixelAt(x, y));
        }
    return image;
}

CResize Job(bool autoCrop, bool autoFit) { return CResize(false, false, autoFit, false, autoCrop, 100, 75, 75, false); }

// Compares as many bytes of each pixel as colour has, so a further channel would go unnoticed. A
// picture without pixels gives true, which is why the size is checked alongside.
bool AllPixelsAre(const CImage& image, const Bytes& colour)
{
    for (std::uint32_t y = 0; y < image.GetHeight(); ++y)
        for (std::uint32_t x = 0; x < image.GetWidth(); ++x)
            if (!std::equal(colour.begin(), colour.end(), image.PixelAt(x, y)))
                return false;
    return true;
}

struct ProcessCase {
    std::string name;
    bool autoCrop;
    bool autoFit;
    std::uint32_t width;
    std::uint32_t height;
    bool onlyBlock;
};
void PrintTo(const ProcessCase& c, std::ostream* out) { *out << c.name; }

class AutoCropProcessTest : public ::testing::TestWithParam<ProcessCase> {};

TEST_P(AutoCropProcessTest, SizesFromCroppedPicture)
{
    const ProcessCase& c = GetParam();
    TemporaryDirectory directory;
    // The relative file names below resolve inside the temporary directory. Being declared second,
    // this object is destroyed before the directory is.
    ScopedWorkingDirectory cwd(directory.Path());
    ASSERT_TRUE(WriteBmpFile("picture.bmp", BlockPicture()));
    CResize job = Job(c.autoCrop, c.autoFit);
    ASSERT_TRUE(job.Process("picture.bmp", "out.bmp").Produced());
    const CImage output = ReadBmpFile("out.bmp");
    EXPECT_EQ(output.GetWidth(), c.width);
    EXPECT_EQ(output.GetHeight(), c.height);
    // Cropping leaves 100 x 50, which needs no further fitting, and halving the uncropped 200 x
    // 100 gives 100 x 50 as well. Only the colours tell those two cases apart.
    EXPECT_EQ(AllPixelsAre(output, kBlock), c.onlyBlock);
}

// Fitting the uncropped picture gives the same size, with the background kept.
INSTANTIATE_TEST_SUITE_P(Settings, AutoCropProcessTest,
                         ::testing::Values(ProcessCase{"CropThenFit", true, true, 100, 50, true},
                                           ProcessCase{"FitWithoutCrop", false, true, 100, 50, false},
                                           ProcessCase{"CropOnly", true, false, 100, 50, true},
                                           ProcessCase{"Neither", false, false, 200, 100, false}),
                         [](const auto& param) { return param.param.name; });

TEST(AutoCropStageTest, CropsOnlyWhenAsked)
{
    for (bool autoCrop : {false, true}) {
        CImage source = BlockPicture();
        const std::uint8_t* pixels = source.GetData();
        RunAutoCropStage(autoCrop, source);
        EXPECT_EQ(source.GetWidth(), autoCrop ? 100u : 200u);
        EXPECT_EQ(source.GetHeight(), autoCrop ? 50u : 100u);
        // A picture that is not cropped must keep its very buffer. The old pointer is compared but
        // not read, as cropping replaces the buffer it came from.
        EXPECT_EQ(source.GetData() == pixels, !autoCrop);
    }
}

} // namespace
