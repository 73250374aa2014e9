#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "formats/PngDecoder.h"
#include "job/Resize.h"
#include "support/ModernFixtures.h"
#include "support/ParamNames.h"
#include "support/TestSupport.h"

namespace {

// Fixtures PREFIX_o1 to PREFIX_o8 of one layout: each holds `shown` stored
// turned back for its orientation tag, so every one must come out as `shown`.
struct OrientedLayout {
    const char* name;
    const char* prefix;
    const char* extension;
    const char* shown;
};
void PrintTo(const OrientedLayout& layout, std::ostream* out) { *out << layout.name; }

const OrientedLayout kLayouts[] = {
    // libtiff's RGBA interface reads these two.
    {"TIFF CCITT Group 4 bilevel", "g4", ".tif", "shown_bilevel.png"},
    {"TIFF planar RGB", "planar", ".tif", "shown_colour.png"},
    // The strip reader converts this one itself.
    {"TIFF RGB strips", "strips", ".tif", "shown_colour.png"},
    {"WebP with an EXIF chunk", "webp", ".webp", "shown_colour.png"},
    // PNG Exif that is not an eXIf chunk before the image data.
    {"PNG eXIf after the image data", "png_after", ".png", "shown_colour.png"},
    {"PNG raw profile app1 text", "png_app1", ".png", "shown_colour.png"},
    {"PNG raw profile exif text", "png_text", ".png", "shown_colour.png"},
};

// R G B of every pixel, bottom row first; alpha, when there, must be opaque.
std::vector<std::uint8_t> OpaqueColours(const LoadedImage& image)
{
    const std::size_t channels = image.bitsPerPixel / 8;
    std::vector<std::uint8_t> colours;
    for (std::size_t i = 0; i < std::size_t{image.width} * image.height; ++i) {
        const std::uint8_t* pixel = image.pixels.get() + i * channels;
        colours.insert(colours.end(), pixel, pixel + 3);
        if (channels == 4) {
            EXPECT_EQ(pixel[3], 255) << "pixel " << i;
        }
    }
    return colours;
}

class OrientationPerLayoutTest : public ::testing::TestWithParam<OrientedLayout> {
protected:
    TemporaryDirectory directory;
    ScopedWorkingDirectory cwd{directory.Path()};
};

TEST_P(OrientationPerLayoutTest, EveryTagShowsTheSamePictureOnBothReadPaths)
{
    const OrientedLayout& layout = GetParam();
    const LoadedImage shown = ModernReference(layout.shown, "wild/");
    ASSERT_TRUE(shown);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const std::string source = TestDataPath(std::string("wild/") + layout.prefix + "_o" +
                                                std::to_string(orientation) + layout.extension);
        // A job at the pictures' own size streams the source into the
        // thumbnail; with auto-crop it loads the whole picture first (the
        // shown pictures have no margin to crop).
        for (const bool whole : {false, true}) {
            SCOPED_TRACE("orientation " + std::to_string(orientation) + (whole ? ", whole load" : ", streamed"));
            CResize job(false, false, false, false, whole, 100, 100, 75, false);
            job.SetAutoOrient(true);
            const std::string output = "out" + std::to_string(orientation) + (whole ? "whole" : "streamed") + ".png";
            const ConversionOutcome outcome = job.Process(source, output);
            ASSERT_TRUE(outcome.Produced()) << outcome.failureReason;
            const LoadedImage written = LoadPNG(outcome.writtenFiles.front());
            ASSERT_TRUE(written);
            EXPECT_EQ(written.width, shown.width);
            EXPECT_EQ(written.height, shown.height);
            EXPECT_EQ(OpaqueColours(written), OpaqueColours(shown));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, OrientationPerLayoutTest, ::testing::ValuesIn(kLayouts), NameFromPrintedParam());

} // namespace
