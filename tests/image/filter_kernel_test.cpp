/*
 * Checks the blur and sharpen kernel builders element by element against matrices written out by
 * hand, then checks the sums of three kernels. Each case names a builder and its arguments, one
 * function calls the matching GetKernel, and one parameterised test compares the sides and the
 * elements. The expected values are exact in binary floating point, so they are compared without a
 * tolerance.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "image/FilterBlur.h"
#include "image/FilterSharpen.h"

namespace {

enum class Builder { Blur, Sharpen };

struct KernelCase {
    std::string name;
    Builder builder;
    // May be even or zero: 2 gives a side of 3, and 0 a side of 1.
    std::uint32_t size;
    float weight;
    float centre;
    std::uint32_t expectedSide;
    std::vector<float> expected; // row by row
};
void PrintTo(const KernelCase& c, std::ostream* out) { *out << c.name; }

CMatrix Build(const KernelCase& c)
{
    return c.builder == Builder::Blur ? CFilterBlur::GetKernel(c.size, c.weight, c.centre)
                                      : CFilterSharpen::GetKernel(c.size, c.weight, c.centre);
}

class KernelTest : public ::testing::TestWithParam<KernelCase> {};

TEST_P(KernelTest, BuildsExpectedElements)
{
    const KernelCase& c = GetParam();
    const CMatrix kernel = Build(c);
    ASSERT_EQ(kernel.GetRows(), c.expectedSide);
    ASSERT_EQ(kernel.GetCols(), c.expectedSide);
    // The sides are asserted first because this range reads side * side floats from the matrix
    // buffer.
    const std::vector<float> elements(kernel.GetData(), kernel.GetData() + c.expectedSide * c.expectedSide);
    EXPECT_EQ(elements, c.expected);
}

const std::vector<float> kBlur3{0, 0.125f, 0, 0.125f, 0.5f, 0.125f, 0, 0.125f, 0};
const std::vector<float> kSharpen3{0, -0.5f, 0, -0.5f, 3, -0.5f, 0, -0.5f, 0};

// In blur5 an element d steps from the centre, counted along rows and columns, is 0.25 * (1 - d /
// 4): 0.1875, 0.125, 0.0625, then 0. In sharpen5 the same fall-off from -1 applies on the centre
// row and column, with zeros elsewhere.
INSTANTIATE_TEST_SUITE_P(
    Sizes, KernelTest,
    ::testing::Values(KernelCase{"blur3", Builder::Blur, 3, 0.25f, 0.5f, 3, kBlur3},
                      KernelCase{"blur2", Builder::Blur, 2, 0.25f, 0.5f, 3, kBlur3},
                      KernelCase{"blur1", Builder::Blur, 1, 0.25f, 0.5f, 1, {0.5f}},
                      KernelCase{"blur0", Builder::Blur, 0, 0.25f, 0.5f, 1, {0.5f}},
                      KernelCase{"blur5", Builder::Blur, 5, 0.25f, 0.5f, 5,
                                 {0, 0.0625f, 0.125f, 0.0625f, 0,            //
                                  0.0625f, 0.125f, 0.1875f, 0.125f, 0.0625f, //
                                  0.125f, 0.1875f, 0.5f, 0.1875f, 0.125f,    //
                                  0.0625f, 0.125f, 0.1875f, 0.125f, 0.0625f, //
                                  0, 0.0625f, 0.125f, 0.0625f, 0}},
                      KernelCase{"sharpen3", Builder::Sharpen, 3, -1.0f, 3.0f, 3, kSharpen3},
                      KernelCase{"sharpen2", Builder::Sharpen, 2, -1.0f, 3.0f, 3, kSharpen3},
                      KernelCase{"sharpen1", Builder::Sharpen, 1, -1.0f, 3.0f, 1, {3.0f}},
                      KernelCase{"sharpen5", Builder::Sharpen, 5, -1.0f, 3.0f, 5,
                                 {0, 0, -0.5f, 0, 0,               //
                                  0, 0, -0.75f, 0, 0,              //
                                  -0.5f, -0.75f, 3, -0.75f, -0.5f, //
                                  0, 0, -0.75f, 0, 0,              //
                                  0, 0, -0.5f, 0, 0}}),
    [](const auto& param) { return param.param.name; });

TEST(KernelSumTest, PipelineKernelsSumToOneAndFiveByFiveBlurDoesNot)
{
    auto sum = [](const CMatrix& kernel) {
        // The 0.0 makes the running sum a double; an int 0 would drop the fraction at each
        // addition.
        return std::accumulate(kernel.GetData(), kernel.GetData() + kernel.GetRows() * kernel.GetCols(), 0.0);
    };
    EXPECT_DOUBLE_EQ(sum(CFilterBlur::GetKernel(3, 0.25f, 0.5f)), 1.0);
    EXPECT_DOUBLE_EQ(sum(CFilterSharpen::GetKernel(3, -1.0f, 3.0f)), 1.0);
    // 0.5 + 4 * 0.1875 + 8 * 0.125 + 8 * 0.0625 = 2.75.
    EXPECT_DOUBLE_EQ(sum(CFilterBlur::GetKernel(5, 0.25f, 0.5f)), 2.75);
}

} // namespace
