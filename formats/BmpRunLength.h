#pragma once

#include <cstddef>
#include <cstdint>

// Expands the run-length encoded pixel data of a BMP file (RLE8 when
// `bitsPerIndex` is 8, RLE4 when it is 4) into one colour index per pixel,
// `width` x `height` of them, rows in file order (bottom row first).
// `indices` must hold width * height bytes; pixels the data skips over (moves,
// early ends of lines or of the bitmap) keep what `indices` held. With null
// `indices` the data is only checked, so a bad file is refused before the
// caller allocates for it.
//
// Runs may reach into a row's padding (the stored row is a multiple of 32
// bits); those pixels are dropped. Returns false, with the reason recorded,
// when the data ends before the last row (Truncated), or when a run, a copied
// stretch or a move reaches past the stored row or the last row (Corrupt).
// Nothing is read or written outside the given buffers.
bool DecodeBmpRunLength(const std::uint8_t* data, std::size_t size, std::uint32_t bitsPerIndex, std::uint32_t width,
                        std::uint32_t height, std::uint8_t* indices);
