#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A dense rows x cols matrix of floats, row-major: element (r, c) sits at
// index r * cols + c. Used as a convolution kernel.
class CMatrix {
public:
    CMatrix() = default;
    // A rows x cols identity matrix (no storage when either is 0).
    CMatrix(std::uint32_t matrixRows, std::uint32_t matrixCols);

    // 1 where row == col, 0 elsewhere.
    void SetIdentity();
    // The element, or 0 when row * cols + col lies outside the storage.
    float Get(std::uint32_t row, std::uint32_t col) const;
    // Ignored when row * cols + col lies outside the storage.
    void Set(std::uint32_t row, std::uint32_t col, float value);

    std::uint32_t GetRows() const { return rows; }
    std::uint32_t GetCols() const { return cols; }
    const float* GetData() const { return elements.data(); }

private:
    // Index of (row, col) in the storage, or the storage size when outside.
    std::size_t IndexOf(std::uint32_t row, std::uint32_t col) const;

    std::vector<float> elements;
    std::uint32_t rows = 0;
    std::uint32_t cols = 0;
};
