/*
 * Checks the storage rules of CMatrix: a new matrix holds the identity pattern, elements lie row
 * by row in one flat array, and bounds are judged on the flat index, with reads outside giving
 * zero and writes outside ignored.
 */
#include <gtest/gtest.h>

#include "image/Matrix.h"

namespace {

TEST(MatrixTest, NewMatrixIsIdentityEvenWhenNotSquare)
{
    const CMatrix matrix(2, 3);
    EXPECT_EQ(matrix.GetRows(), 2u);
    EXPECT_EQ(matrix.GetCols(), 3u);
    for (std::uint32_t row = 0; row < 2; ++row)
        for (std::uint32_t col = 0; col < 3; ++col)
            EXPECT_EQ(matrix.Get(row, col), row == col ? 1.0f : 0.0f) << row << "," << col;
}

TEST(MatrixTest, ElementsAreRowMajor)
{
    CMatrix matrix(2, 3);
    matrix.Set(1, 0, 7.5f);
    EXPECT_EQ(matrix.GetData()[3], 7.5f);
    // Get checks the flat index only, so (0, 3) reads the element at index 3.
    EXPECT_EQ(matrix.Get(0, 3), 7.5f);
}

TEST(MatrixTest, OutsideStorageReadsZeroAndIgnoresWrites)
{
    CMatrix matrix(2, 2);
    matrix.Set(2, 0, 5.0f);
    matrix.Set(0xFFFFFFFFu, 0xFFFFFFFFu, 5.0f);
    // In a 2 x 2 matrix both (2, 0) and (0, 4) come to index 4, one past the last element at index
    // 3.
    EXPECT_EQ(matrix.Get(2, 0), 0.0f);
    EXPECT_EQ(matrix.Get(0, 4), 0.0f);
    EXPECT_EQ(matrix.Get(0xFFFFFFFFu, 1), 0.0f);
    EXPECT_EQ(matrix.Get(1, 1), 1.0f);

    const CMatrix empty(0, 4);
    EXPECT_EQ(empty.Get(0, 0), 0.0f);
}

TEST(MatrixTest, SetIdentityResetsElements)
{
    CMatrix matrix(3, 3);
    matrix.Set(0, 2, 4.0f);
    matrix.Set(1, 1, 9.0f);
    matrix.SetIdentity();
    EXPECT_EQ(matrix.Get(0, 2), 0.0f);
    EXPECT_EQ(matrix.Get(1, 1), 1.0f);
}

TEST(MatrixTest, CopyAssignmentTakesSizeAndElements)
{
    CMatrix source(1, 2);
    source.Set(0, 1, 3.0f);
    CMatrix target(3, 3);
    target = source;
    EXPECT_EQ(target.GetRows(), 1u);
    EXPECT_EQ(target.GetCols(), 2u);
    EXPECT_EQ(target.Get(0, 1), 3.0f);
    // Changing the source afterwards shows that the target holds elements of its own.
    source.Set(0, 1, 8.0f);
    EXPECT_EQ(target.Get(0, 1), 3.0f);
}

} // namespace
