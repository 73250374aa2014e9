#pragma once

#include <cstdint>
#include <cstdio> // jpeglib.h needs FILE
#include <vector>

#include <jpeglib.h>

// How the reference encoder stores four-component pictures.
enum class InkStorage { None, PlainCmyk, AdobeCmyk, AdobeYcck };

// A JPEG written by libjpeg itself from rows given top row first, with full
// chroma resolution so that small pictures keep their colours.
struct ReferenceJpeg {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int components = 3;
    J_COLOR_SPACE inputSpace = JCS_RGB;
    InkStorage inks = InkStorage::None;
    std::vector<std::uint8_t> topFirstPixels;
};

// `iccProfile`, when not empty, goes in as APP2 markers.
std::vector<std::uint8_t> EncodeReference(const ReferenceJpeg& picture, const std::vector<std::uint8_t>& iccProfile = {});
