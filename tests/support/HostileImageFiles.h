#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/CodecStatus.h"

// Small files whose headers talk a reference library into allocations far
// beyond the image size bound unless the reader refuses them first. Made
// byte by byte (TIFF) or by libjpeg with the frame size rewritten (JPEG), so
// every one is a few hundred bytes.
struct HostileImageFile {
    std::string name; // with the format's extension
    std::vector<std::uint8_t> bytes;
    CodecStatus status;      // what the reader must refuse it with
    std::string reasonPart;  // a piece of the reason it must give
};

// Every hostile file, TIFF and JPEG.
std::vector<HostileImageFile> HostileImageFiles();

// How a hostile JPEG is coded: each keeps a whole-size coefficient buffer
// or decodes a declared size whatever the requested scaling.
enum class JpegCoding { Baseline, Progressive, Arithmetic, ArithmeticProgressive };

// A 16 x 16 picture coded as `coding` whose frame header then declares
// width x height.
std::vector<std::uint8_t> JpegDeclaringSize(JpegCoding coding, std::uint16_t width, std::uint16_t height);
