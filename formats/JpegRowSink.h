#pragma once

#include <cstdint>

// Takes a JPEG's picture row by row as the library decodes it, top row first,
// for readers that keep less than the whole picture.
class JpegRowSink {
public:
    virtual ~JpegRowSink() = default;
    // The size and depth (8 or 24 bits per pixel) of what follows, before the
    // first row. False refuses the picture; the sink records the reason.
    virtual bool Begin(std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel) = 0;
    // Where the next row is to be written: width * bitsPerPixel / 8 bytes.
    virtual std::uint8_t* NextRow() = 0;
    // The row NextRow gave is complete.
    virtual void RowDone() = 0;
};
