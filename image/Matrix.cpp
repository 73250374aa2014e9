/*
 * Every element access goes through one checked index into a flat array, so a position outside it
 * reads as 0 or is ignored when written.
 */
#include "image/Matrix.h"

#include <new>

CMatrix::CMatrix(std::uint32_t matrixRows, std::uint32_t matrixCols) : rows(matrixRows), cols(matrixCols)
{
    const std::uint64_t count = std::uint64_t{matrixRows} * matrixCols;
    // Must come before the narrowing cast below: with a 32-bit size_t, 65536 x 65536 would become
    // 0 and leave the matrix without elements.
    if (count > elements.max_size())
        throw std::bad_alloc();
    elements.resize(static_cast<std::size_t>(count));
    SetIdentity();
}

void CMatrix::SetIdentity()
{
    for (std::uint32_t row = 0; row < rows; ++row)
        for (std::uint32_t col = 0; col < cols; ++col)
            elements[static_cast<std::size_t>(row) * cols + col] = row == col ? 1.0f : 0.0f;
}

std::size_t CMatrix::IndexOf(std::uint32_t row, std::uint32_t col) const
{
    // Widened so that a large row cannot wrap around into the storage.
    const std::uint64_t index = std::uint64_t{row} * cols + col;
    // Only the flat index is checked, so a column past its row's end reaches a later row: with 3
    // columns, (0, 4) is (1, 1).
    return index < elements.size() ? static_cast<std::size_t>(index) : elements.size();
}

float CMatrix::Get(std::uint32_t row, std::uint32_t col) const
{
    const std::size_t index = IndexOf(row, col);
    return index < elements.size() ? elements[index] : 0.0f;
}

void CMatrix::Set(std::uint32_t row, std::uint32_t col, float value)
{
    const std::size_t index = IndexOf(row, col);
    if (index < elements.size())
        elements[index] = value;
}
