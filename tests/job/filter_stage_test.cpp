/*
 * Checks that the filter stage runs at most one kernel over a picture, first on the stage alone
 * and then through a whole job. Each case gives a sharpen and a blur amount, and the picture it
 * should yield is built by applying the kernel directly to an untouched copy. The last test reuses
 * that comparison on a thumbnail resized outside the job, so the bytes also show where in the job
 * the filter runs.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "image/FilterBlur.h"
#include "image/FilterResize.h"
#include "image/FilterSharpen.h"
#include "job/FilterStage.h"
#include "job/Resize.h"
#include "support/ImageFixtures.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::unique_ptr<CResize> Job(float sharpen, float blur, bool autoFit = false)
{
    auto job = std::make_unique<CResize>(false, false, autoFit, false, false, 100, 75, 75, false);
    job->SetSharpen(sharpen);
    job->SetBlur(blur);
    return job;
}

enum class Expect { Unchanged, Sharpened, Blurred };

struct FilterCase {
    std::string name;
    float sharpen;
    float blur;
    Expect expect;
};
void PrintTo(const FilterCase& c, std::ostream* out) { *out << c.name; }

Bytes ExpectedBytes(const CImage& image, Expect expect)
{
    switch (expect) {
    // The kernel's numbers are fixed, so amounts of 1.0 and -0.25 expect the same bytes: a
    // non-zero amount is only a switch.
    case Expect::Sharpened: return ImageBytes(CFilter().Apply(image, CFilterSharpen::GetKernel(3, -1.0f, 3.0f)));
    case Expect::Blurred: return ImageBytes(CFilter().Apply(image, CFilterBlur::GetKernel(3, 0.25f, 0.5f)));
    case Expect::Unchanged: break;
    }
    return ImageBytes(image);
}

class FilterStageTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterStageTest, AppliesAtMostOneFilter)
{
    const FilterCase& c = GetParam();
    const CImage original = RandomImage(9, 7, 3, 5);
    CImage working = original;
    const std::uint8_t* pixels = working.GetData();
    RunFilterStage(FilterSettings{c.sharpen, c.blur}, working);
    EXPECT_EQ(ImageBytes(working), ExpectedBytes(original, c.expect));
    // Guards the comparison above: had a kernel left this picture as it was, a stage that did
    // nothing would pass too.
    EXPECT_NE(ImageBytes(working) == ImageBytes(original), c.expect != Expect::Unchanged);
    // Equal bytes are not enough here: the picture must still hold the very buffer it came with.
    if (c.expect == Expect::Unchanged) {
        EXPECT_EQ(working.GetData(), pixels);
    }
}

INSTANTIATE_TEST_SUITE_P(Amounts, FilterStageTest,
                         ::testing::Values(FilterCase{"Neither", 0.0f, 0.0f, Expect::Unchanged},
                                           FilterCase{"Sharpen", 1.0f, 0.0f, Expect::Sharpened},
                                           FilterCase{"AnySharpenAmount", -0.25f, 0.0f, Expect::Sharpened},
                                           FilterCase{"Blur", 0.0f, 2.0f, Expect::Blurred},
                                           FilterCase{"SharpenWinsOverBlur", 1.0f, 1.0f, Expect::Sharpened}),
                         [](const auto& param) { return param.param.name; });

TEST(FilterStageTest, ProcessFiltersTheThumbnailNotTheSource)
{
    TemporaryDirectory directory;
    ScopedWorkingDirectory cwd(directory.Path());
    const CImage source = RandomImage(400, 300, 3, 8);
    ASSERT_TRUE(WriteBmpFile("source.bmp", source));
    ASSERT_TRUE(Job(1.0f, 0.0f, true)->Process("source.bmp", "out.bmp").Produced());
    // 400 x 300 fits the 100 x 75 box exactly. Filtering before the resize would give other bytes.
    const CImage thumbnail = CFilterResize().Resize(source, 100, 75);
    EXPECT_EQ(ImageBytes(ReadBmpFile("out.bmp")), ExpectedBytes(thumbnail, Expect::Sharpened));
}

} // namespace
