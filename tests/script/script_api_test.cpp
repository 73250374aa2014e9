/*
 * Checks the functions that scripts call to read and write pixels, report progress and save. While
 * an image is open, scripts see two versions of it: a snapshot, which GetPixel reads by default,
 * and the working image, which SetPixel changes. Save writes the working image under a numbered
 * name and then sets it back to the snapshot. The counter, output name, progress share and list of
 * saved files sit in a global context that outlives each test, so tests set the fields they depend
 * on first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "formats/FormatTable.h"
#include "job/Signal.h"
#include "script/CurveTable.h"
#include "script/ScriptApi.h"
#include "script/ScopedScriptImage.h"
#include "script/ScriptContext.h"
#include "script/ScriptRegistration.h"
#include "support/ScriptTestSupport.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Results = std::vector<lua_Integer>;

Bytes PixelBytes(const CImage& image, std::uint32_t x, std::uint32_t y)
{
    const std::uint8_t* pixel = image.PixelAt(x, y);
    return Bytes(pixel, pixel + image.GetChannels());
}

Bytes ImageBytes(const CImage& image) { return Bytes(image.GetData(), image.GetData() + image.GetDataSize()); }

Results ToResults(const Bytes& bytes) { return Results(bytes.begin(), bytes.end()); }

// Global because RecordPosition is a plain function with nowhere else to store what it receives; a
// test has to clear it before it counts emissions.
std::vector<unsigned> emittedPositions;

void RecordPosition(unsigned position) { emittedPositions.push_back(position); }

class ScriptApiTest : public testing::Test {
protected:
    void SetUp() override { RegisterScriptFunctions(lua); }

    CLua lua;
    // 3 x 2 RGB; pixel (x, y) holds 3 (3y + x) + 1, + 2, + 3.
    CImage image = SequenceImage(3, 2, 3);
};

struct SnippetCase {
    const char* code;
    // An empty list means that the call returned no values, which differs from returning zeros.
    Results expected;
};

// Pixel (2, 1) starts at 3 * (3 * 1 + 2) + 1 = 16. The coordinate 4294967296 would wrap to 0 in 32
// bits, so the range has to be checked before narrowing, or pixel (0, 0) would be returned.
TEST_F(ScriptApiTest, GetPixelReadsOneSamplePerChannelOrNothing)
{
    const std::vector<SnippetCase> cases{
        {"return GetPixel(0, 0)", {1, 2, 3}},
        {"return GetPixel(1, 0)", {4, 5, 6}},
        {"return GetPixel(2, 1)", {16, 17, 18}},
        {"return GetPixel(-1, 0)", {}},
        {"return GetPixel(3, 0)", {}},
        {"return GetPixel(0, 2)", {}},
        {"return GetPixel(0, -1)", {}},
        {"return GetPixel(4294967296, 0)", {}},
        {"return GetPixel(0)", {}},
        {"return GetPixel()", {}},
        // Halves go to the even neighbour; -0.4 rounds to 0, -0.6 to -1.
        {"return GetPixel(0.5, 0)", {1, 2, 3}},
        {"return GetPixel(1.5, 0)", {7, 8, 9}},
        {"return GetPixel(2.5, 0)", {7, 8, 9}},
        {"return GetPixel(0, -0.4)", {1, 2, 3}},
        {"return GetPixel(0, -0.6)", {}},
        // Strings that read as numbers count; other values are 0.
        {"return GetPixel('1', '1')", {13, 14, 15}},
        {"return GetPixel(' 2 ', 1)", {16, 17, 18}},
        {"return GetPixel({}, 1)", {10, 11, 12}},
        {"return GetPixel('two', true)", {1, 2, 3}},
    };
    ScopedScriptImage open(image);
    for (const SnippetCase& test : cases)
        EXPECT_EQ(RunLua(lua, test.code), test.expected) << test.code;
}

// Only false and nil are false in Lua, so 0 and 'no' still choose the snapshot. A missing third
// argument also means the snapshot while an explicit nil means the working image, so the number of
// arguments matters and not just the value.
TEST_F(ScriptApiTest, GetPixelReadsTheSnapshotUnlessToldFalseOrNil)
{
    const Results before{1, 2, 3};
    const Results after{255, 0, 0};
    const std::vector<std::pair<const char*, Results>> cases{
        {"", before}, {", true", before}, {", 0", before}, {", 'no'", before}, {", false", after}, {", nil", after},
    };
    for (const auto& [third, expected] : cases) {
        // Each case needs a new image, since the snippet's write would otherwise already be in the
        // next snapshot.
        CImage working = SequenceImage(3, 2, 3);
        ScopedScriptImage open(working);
        const std::string code = std::string("SetPixel(0, 0, 255, 0, 0) return GetPixel(0, 0") + third + ")";
        EXPECT_EQ(RunLua(lua, code), expected) << code;
        EXPECT_EQ(PixelBytes(working, 0, 0), Bytes({255, 0, 0}));
    }
}

// Samples are rounded, halves to even, and then cut to eight bits without clamping: 300 gives 300
// - 256 = 44, -1 gives 255, and 255.5 goes to 256 and so to 0. Channels without a sample keep
// their value, and surplus samples are ignored.
TEST_F(ScriptApiTest, SetPixelWritesLowEightBitsOfEachSample)
{
    struct Case {
        const char* code;
        std::uint32_t x;
        std::uint32_t y;
        Bytes expected; // empty: the image stays as it was
    };
    const std::vector<Case> cases{
        {"SetPixel(0, 0, 10)", 0, 0, {10, 2, 3}},
        {"SetPixel(0, 0, 1, 2, 3, 4)", 0, 0, {1, 2, 3}},
        {"SetPixel(2, 1, 256, 300, -1)", 2, 1, {0, 44, 255}},
        {"SetPixel(1, 1, 100.5, 101.5, 127.5)", 1, 1, {100, 102, 128}},
        {"SetPixel(1, 0, 126.5, -0.5, 255.5)", 1, 0, {126, 0, 0}},
        {"SetPixel(1, 0, '7', true, nil)", 1, 0, {7, 0, 0}},
        {"SetPixel(0, 0)", 0, 0, {}},
        {"SetPixel(3, 0, 9)", 0, 0, {}},
        {"SetPixel(-1, 0, 9)", 0, 0, {}},
        {"SetPixel(0, 2, 9)", 0, 0, {}},
        {"SetPixel()", 0, 0, {}},
    };
    for (const Case& test : cases) {
        CImage working = SequenceImage(3, 2, 3);
        CImage expected = SequenceImage(3, 2, 3);
        // Only the expected samples are laid over a fresh image, so comparing the whole image also
        // catches writes to other channels or pixels.
        if (!test.expected.empty())
            std::copy(test.expected.begin(), test.expected.end(), expected.PixelAt(test.x, test.y));
        ScopedScriptImage open(working);
        EXPECT_TRUE(RunLua(lua, test.code).empty());
        EXPECT_EQ(ImageBytes(working), ImageBytes(expected)) << test.code;
    }
}

TEST_F(ScriptApiTest, EveryChannelCountIsReadAndWrittenInFull)
{
    for (std::uint32_t channels = 1; channels <= 4; ++channels) {
        SCOPED_TRACE(channels);
        CImage working = SequenceImage(2, 1, channels);
        ScopedScriptImage open(working);
        EXPECT_EQ(RunLua(lua, "return GetImage()"), Results({2, 1, channels}));
        EXPECT_EQ(RunLua(lua, "return GetPixel(1, 0)"), ToResults(PixelBytes(working, 1, 0)));
        // Counted inside Lua, so the number of results does not depend on how RunLua gathers them.
        EXPECT_EQ(static_cast<std::uint32_t>(RunLua(lua, "return select('#', GetPixel(1, 0))").at(0)), channels);
        RunLua(lua, "SetPixel(1, 0, 90, 91, 92, 93)");
        const Bytes written{90, 91, 92, 93};
        EXPECT_EQ(PixelBytes(working, 1, 0), Bytes(written.begin(), written.begin() + channels));
    }
}

TEST_F(ScriptApiTest, GetImageGivesWidthHeightChannels)
{
    CImage large;
    large.Allocate(640, 480, 3);
    ScopedScriptImage open(large);
    EXPECT_EQ(RunLua(lua, "return GetImage()"), Results({640, 480, 3}));
    EXPECT_EQ(RunLua(lua, "return GetImage(1, 2, 3)"), Results({640, 480, 3}));
}

// With no image open each function returns no values and does nothing else, even with valid
// arguments. The temporary working directory would show a file from Save, and the slot an emission
// from SetProgress.
TEST_F(ScriptApiTest, WithoutAnOpenImageNothingHappens)
{
    TemporaryDirectory directory;
    ScopedWorkingDirectory cwd(directory.Path());
    emittedPositions.clear();
    CSlot<Empty, unsigned> slot;
    slot.SetFunction(RecordPosition);
    progressSignal.Connect(&slot);
    scriptContext.outputName = "photo.bmp";
    scriptContext.saveCounter = 1;
    // auto makes a copy here, so the comparison below is not the table against itself.
    const auto curveBefore = CurveTable();

    // The return in front passes any results out, where they would fail the check.
    for (const char* code : {"return GetImage()", "return GetPixel(0, 0)", "return GetPixel(0, 0, false)",
                             "return SetPixel(0, 0, 1)", "return GetCurve(0)",
                             "return SetCurve(0, 9, 0, 9, 0, 0, 0, 9, 0, 0, 0, 9)", "return SetProgress(50)",
                             "return Save()"})
        EXPECT_TRUE(RunLua(lua, code).empty()) << code;
    EXPECT_EQ(CurveTable(), curveBefore);
    EXPECT_EQ(scriptContext.saveCounter, 1u);
    EXPECT_TRUE(emittedPositions.empty());
    EXPECT_TRUE(directory.List().empty());
}

// The emitted position is base + step * argument as a whole number: 50 + 0.5 * 50 = 75, and 33 +
// 100 / 3 comes to 66.
TEST_F(ScriptApiTest, SetProgressMapsOntoTheScriptsShare)
{
    struct Case {
        float step;
        std::uint32_t base;
        const char* code;
        std::vector<unsigned> expected;
    };
    const std::vector<Case> cases{
        {1.0f, 0, "SetProgress(50)", {50}},
        {0.5f, 50, "SetProgress(50)", {75}},
        {0.5f, 0, "SetProgress(100)", {50}},
        {1.0f / 3.0f, 33, "SetProgress(100)", {66}},
        {1.0f / 3.0f, 66, "SetProgress(100)", {99}},
        // No clamping: beyond 100 reaches past the script's share.
        {0.5f, 50, "SetProgress(200)", {150}},
        {1.0f, 0, "SetProgress(12.5)", {12}},
        {1.0f, 0, "SetProgress('x')", {0}},
        {1.0f, 0, "SetProgress(10) SetProgress(20)", {10, 20}},
        {1.0f, 0, "SetProgress()", {}},
    };
    CSlot<Empty, unsigned> slot;
    slot.SetFunction(RecordPosition);
    progressSignal.Connect(&slot);
    ScopedScriptImage open(image);
    for (const Case& test : cases) {
        emittedPositions.clear();
        scriptContext.progressStep = test.step;
        scriptContext.progressBase = test.base;
        RunLua(lua, test.code);
        EXPECT_EQ(emittedPositions, test.expected) << test.code << " base " << test.base;
    }
}

class ScriptSaveTest : public ScriptApiTest {
protected:
    void SetUp() override
    {
        // The override replaces the base version, so that one has to be called for the script
        // functions to be registered.
        ScriptApiTest::SetUp();
        scriptContext.outputName = "photo.bmp";
        scriptContext.outputQuality = 90;
        scriptContext.saveCounter = 1;
        scriptContext.savedFiles.clear();
        scriptContext.saveFailures.clear();
    }

    LoadedImage LoadWritten(const std::string& name)
    {
        const ImageFormat* format = FindFormatForWriting(name);
        return format ? format->load(name) : LoadedImage();
    }

    TemporaryDirectory directory;
    ScopedWorkingDirectory cwd{directory.Path()};
};

// The counter is padded with zeros to four digits but not cut, so 12345 keeps all five.
TEST_F(ScriptSaveTest, CounterHasAtLeastFourDigits)
{
    const std::vector<std::pair<std::uint32_t, std::string>> cases{
        {1, "0001 - photo.bmp"},   {9, "0009 - photo.bmp"},   {12, "0012 - photo.bmp"},
        {123, "0123 - photo.bmp"}, {1234, "1234 - photo.bmp"}, {12345, "12345 - photo.bmp"},
    };
    ScopedScriptImage open(image);
    for (const auto& [counter, name] : cases) {
        scriptContext.saveCounter = counter;
        RunLua(lua, "Save()");
        EXPECT_EQ(scriptContext.saveCounter, counter + 1);
        EXPECT_TRUE(std::filesystem::exists(name)) << name;
        EXPECT_EQ(scriptContext.savedFiles.back(), name);
    }
    EXPECT_EQ(directory.List().size(), cases.size());
}

// The third save follows no change and still writes a file, equal to the snapshot.
TEST_F(ScriptSaveTest, EachSaveHoldsOnlyTheChangesSinceTheLast)
{
    ScopedScriptImage open(image);
    RunLua(lua, "SetPixel(0, 0, 50, 60, 70) Save() SetPixel(1, 0, 80, 90, 100) Save() Save()");
    EXPECT_EQ(scriptContext.saveCounter, 4u);
    // The working image is back at the snapshot.
    EXPECT_EQ(ImageBytes(image), ImageBytes(SequenceImage(3, 2, 3)));

    const std::vector<std::pair<std::string, Bytes>> expectations{
        {"0001 - photo.bmp", {50, 60, 70, 4, 5, 6}},
        {"0002 - photo.bmp", {1, 2, 3, 80, 90, 100}},
        {"0003 - photo.bmp", {1, 2, 3, 4, 5, 6}},
    };
    for (const auto& [name, firstPixels] : expectations) {
        LoadedImage written = LoadWritten(name);
        ASSERT_TRUE(written) << name;
        // The first six bytes are the two pixels that the script changes; the rest of the image is
        // not compared.
        EXPECT_EQ(Bytes(written.pixels.get(), written.pixels.get() + 6), firstPixels) << name;
    }
}

// A taken name gets " copy", then " copy 2": 0001 needs the first, 0002 has both its plain name
// and its copy taken, and 0003 is free. The counter moves on by one each time either way.
TEST_F(ScriptSaveTest, ExistingFilesAreKeptAndTheNewOneNamedAsACopy)
{
    WriteBytes("0001 - photo.bmp", {'o', 'l', 'd'});
    WriteBytes("0002 - photo.bmp", {'o', 'l', 'd'});
    WriteBytes("0002 - photo copy.bmp", {'o', 'l', 'd'});
    ScopedScriptImage open(image);
    RunLua(lua, "Save() Save() Save()");
    EXPECT_EQ(scriptContext.savedFiles,
              (std::vector<std::string>{"0001 - photo copy.bmp", "0002 - photo copy 2.bmp", "0003 - photo.bmp"}));
    for (const char* old : {"0001 - photo.bmp", "0002 - photo.bmp", "0002 - photo copy.bmp"})
        EXPECT_EQ(ReadBytes(old), (Bytes{'o', 'l', 'd'})) << old;
    for (const std::string& name : scriptContext.savedFiles)
        EXPECT_TRUE(LoadWritten(name)) << name;
}

// A failed save still resets and counts: the working image returns to the snapshot and the counter
// goes from 1 to 2. The numbered name goes into a failure message and not into savedFiles.
TEST_F(ScriptSaveTest, UnknownFormatWritesNothingButStillResetsAndCounts)
{
    scriptContext.outputName = "photo.xyz";
    ScopedScriptImage open(image);
    RunLua(lua, "SetPixel(0, 0, 9, 9, 9) Save()");
    EXPECT_EQ(scriptContext.saveCounter, 2u);
    EXPECT_EQ(ImageBytes(image), ImageBytes(SequenceImage(3, 2, 3)));
    EXPECT_TRUE(directory.List().empty());
    EXPECT_TRUE(scriptContext.savedFiles.empty());
    ASSERT_EQ(scriptContext.saveFailures.size(), 1u);
    EXPECT_NE(scriptContext.saveFailures[0].find("0001 - photo.xyz"), std::string::npos);
}

// Channel counts that a writer cannot store are converted: two channels become 32 bits for BMP and
// TGA and 24 for JPEG, whereas PNG keeps them at 16.
TEST_F(ScriptSaveTest, ConvertsOnACopyWhatTheWriterCannotStore)
{
    struct Case {
        ImageFormatId format;
        const char* outputName;
        std::uint32_t channels;
        std::uint32_t expectedBitsPerPixel;
    };
    const std::vector<Case> cases{
        {ImageFormatId::Bmp, "photo.bmp", 2, 32},  {ImageFormatId::Bmp, "photo.bmp", 1, 8},
        {ImageFormatId::Tga, "photo.tga", 2, 32},  {ImageFormatId::Jpeg, "photo.jpg", 4, 24},
        {ImageFormatId::Jpeg, "photo.jpg", 2, 24}, {ImageFormatId::Jpeg, "photo.jpg", 1, 8},
        {ImageFormatId::Png, "photo.png", 2, 16},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.outputName + std::string(" from ") + std::to_string(test.channels) + " channels");
        if (!FindImageFormat(test.format))
            continue; // that format is not in the table in this build
        CImage working = SequenceImage(4, 3, test.channels);
        const Bytes before = ImageBytes(working);
        scriptContext.outputName = test.outputName;
        // Setting the counter back makes the second photo.bmp collide with the first and become
        // "0001 - photo copy.bmp", which is why the name is taken from savedFiles.
        scriptContext.saveCounter = 1;
        ScopedScriptImage open(working);
        RunLua(lua, "Save()");
        // Bytes and channel count of the working image must survive, so the conversion may not
        // happen in place.
        EXPECT_EQ(ImageBytes(working), before);
        EXPECT_EQ(working.GetChannels(), test.channels);
        ASSERT_FALSE(scriptContext.savedFiles.empty());
        LoadedImage written = LoadWritten(scriptContext.savedFiles.back());
        ASSERT_TRUE(written);
        EXPECT_EQ(written.bitsPerPixel, test.expectedBitsPerPixel);
    }
}

// The number goes in front of the last path component, so the folders stay as they are; the
// largest 32-bit counter prints in full.
TEST(SaveNameTest, NumbersTheOutputName)
{
    EXPECT_EQ(NumberedSaveName(7, "a b.png"), "0007 - a b.png");
    EXPECT_EQ(NumberedSaveName(4294967295u, "x.tga"), "4294967295 - x.tga");
    EXPECT_EQ(NumberedSaveName(1, "out/2024/a.jpg"), "out/2024/0001 - a.jpg");
}

} // namespace
