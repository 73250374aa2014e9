#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/BatchOptions.h"

namespace {

using Strings = std::vector<std::string>;

// A command line and how it changes the defaults.
struct AcceptedCase {
    const char* label;
    Strings arguments;
    void (*expect)(BatchCommandLine&);
};
void PrintTo(const AcceptedCase& c, std::ostream* out) { *out << c.label; }

class AcceptedLineTest : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedLineTest, GivesTheSettingsAndFiles)
{
    const AcceptedCase& testCase = GetParam();
    BatchCommandLine expected;
    expected.files = {"a.bmp"};
    testCase.expect(expected);

    const BatchCommandLine parsed = ParseBatchCommandLine(testCase.arguments);
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.action, expected.action);
    EXPECT_EQ(parsed.files, expected.files);
    EXPECT_EQ(parsed.directory, expected.directory);
    EXPECT_EQ(parsed.quiet, expected.quiet);
    EXPECT_TRUE(parsed.settings == expected.settings);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, AcceptedLineTest,
    ::testing::Values(
        AcceptedCase{"defaults", {"a.bmp"}, [](BatchCommandLine&) {}},
        AcceptedCase{"formatAndQuality",
                     {"--format", "png", "--quality=40", "a.bmp"},
                     [](BatchCommandLine& e) {
                         e.settings.outputFormat = ImageFormatId::Png;
                         e.settings.quality = 40;
                     }},
        AcceptedCase{"formatUpperCase",
                     {"--format=TIF", "a.bmp"},
                     [](BatchCommandLine& e) { e.settings.outputFormat = ImageFormatId::Tiff; }},
        AcceptedCase{"everyFormat",
                     {"--format", "png", "--format", "tga", "--format", "bmp", "a.bmp"},
                     [](BatchCommandLine& e) { e.settings.outputFormat = ImageFormatId::Bmp; }},
        AcceptedCase{"qualityBounds",
                     {"--quality", "0", "--quality", "100", "a.bmp"},
                     [](BatchCommandLine& e) { e.settings.quality = 100; }},
        AcceptedCase{"box",
                     {"--width", "640", "--height=1", "a.bmp"},
                     [](BatchCommandLine& e) {
                         e.settings.width = 640;
                         e.settings.height = 1;
                     }},
        AcceptedCase{"stretch",
                     {"--stretch", "a.bmp"},
                     [](BatchCommandLine& e) {
                         e.settings.autoFit = false;
                         e.settings.stretch = true;
                     }},
        AcceptedCase{"autoWidth",
                     {"--auto-width", "a.bmp"},
                     [](BatchCommandLine& e) {
                         e.settings.autoFit = false;
                         e.settings.autoWidth = true;
                     }},
        AcceptedCase{"autoHeight",
                     {"--auto-height", "a.bmp"},
                     [](BatchCommandLine& e) {
                         e.settings.autoFit = false;
                         e.settings.autoHeight = true;
                     }},
        AcceptedCase{"keepSize", {"--keep-size", "a.bmp"}, [](BatchCommandLine& e) { e.settings.autoFit = false; }},
        AcceptedCase{"sameModeTwice", {"--fit", "--fit", "a.bmp"}, [](BatchCommandLine&) {}},
        AcceptedCase{"cropRgbaSharpen",
                     {"--auto-crop", "--format", "tga", "--rgba", "--sharpen", "a.bmp"},
                     [](BatchCommandLine& e) {
                         e.settings.outputFormat = ImageFormatId::Tga;
                         e.settings.autoCrop = true;
                         e.settings.forceRGBA = true;
                         e.settings.sharpen = true;
                     }},
        AcceptedCase{"rgbaBeforeFormat",
                     {"--rgba", "--format", "png", "--blur", "a.bmp"},
                     [](BatchCommandLine& e) {
                         e.settings.outputFormat = ImageFormatId::Png;
                         e.settings.forceRGBA = true;
                         e.settings.blur = true;
                     }},
        AcceptedCase{"scriptsInOrderWithRepeats",
                     {"--script", "b.lua", "--script=a.lua", "--script", "b.lua", "a.bmp"},
                     [](BatchCommandLine& e) { e.settings.scripts = {"b.lua", "a.lua", "b.lua"}; }},
        AcceptedCase{"filesAmongOptions",
                     {"z.png", "--quiet", "a.bmp", "-", "m.tga"},
                     [](BatchCommandLine& e) {
                         e.files = {"z.png", "a.bmp", "-", "m.tga"};
                         e.quiet = true;
                     }},
        AcceptedCase{"dashDashEndsOptions",
                     {"--", "--fit", "-C", "a.bmp"},
                     [](BatchCommandLine& e) { e.files = {"--fit", "-C", "a.bmp"}; }},
        AcceptedCase{"directorySeparate", {"-C", "out dir", "a.bmp"}, [](BatchCommandLine& e) { e.directory = "out dir"; }},
        AcceptedCase{"directoryAttached", {"-Cout", "a.bmp"}, [](BatchCommandLine& e) { e.directory = "out"; }},
        AcceptedCase{"shortQuiet", {"-q", "a.bmp"}, [](BatchCommandLine& e) { e.quiet = true; }},
        AcceptedCase{"fastWithJobs",
                     {"--fast", "--jobs", "3", "a.bmp"},
                     [](BatchCommandLine& e) {
                         e.settings.fastJpeg = true;
                         e.settings.jobs = 3;
                     }},
        AcceptedCase{"photoSwitchesOff",
                     {"--no-auto-orient", "--no-colour-management", "--background", "none", "a.bmp"},
                     [](BatchCommandLine& e) {
                         e.settings.autoOrient = false;
                         e.settings.colourManagement = false;
                         e.settings.background = std::nullopt;
                     }},
        AcceptedCase{"backgroundWithHash",
                     {"--background=#FF8000", "a.bmp"},
                     [](BatchCommandLine& e) { e.settings.background = BackgroundColour{255, 128, 0}; }},
        AcceptedCase{"backgroundBareHex",
                     {"--background", "0a0b0c", "a.bmp"},
                     [](BatchCommandLine& e) { e.settings.background = BackgroundColour{10, 11, 12}; }},
        AcceptedCase{"shrinkOnly", {"--shrink-only", "a.bmp"}, [](BatchCommandLine& e) { e.settings.shrinkOnly = true; }}),
    [](const ::testing::TestParamInfo<AcceptedCase>& param) { return std::string(param.param.label); });

// A rejected command line and a piece of its message.
struct RejectedCase {
    const char* label;
    Strings arguments;
    const char* messagePart;
};
void PrintTo(const RejectedCase& c, std::ostream* out) { *out << c.label; }

class RejectedLineTest : public ::testing::TestWithParam<RejectedCase> {};

TEST_P(RejectedLineTest, NamesTheProblem)
{
    const RejectedCase& testCase = GetParam();
    const BatchCommandLine parsed = ParseBatchCommandLine(testCase.arguments);
    EXPECT_EQ(parsed.action, BatchCommandLine::Action::Convert);
    EXPECT_NE(parsed.error.find(testCase.messagePart), std::string::npos) << parsed.error;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RejectedLineTest,
    ::testing::Values(RejectedCase{"noFiles", {"--fit"}, "no files"},
                      RejectedCase{"nothing", {}, "no files"},
                      RejectedCase{"unknownOption", {"--turbo", "a.bmp"}, "unknown option '--turbo'"},
                      RejectedCase{"listScriptsWithBadOption", {"--list-scripts", "--turbo"}, "unknown option '--turbo'"},
                      RejectedCase{"unknownShortOption", {"-x", "a.bmp"}, "unknown option '-x'"},
                      RejectedCase{"unknownFormat", {"--format", "gif", "a.bmp"}, "not 'gif'"},
                      RejectedCase{"longFormatName", {"--format", "jpeg", "a.bmp"}, "not 'jpeg'"},
                      RejectedCase{"qualityTooHigh", {"--quality", "101", "a.bmp"}, "from 0 to 100, not '101'"},
                      RejectedCase{"qualityNegative", {"--quality=-1", "a.bmp"}, "not '-1'"},
                      RejectedCase{"qualityNotANumber", {"--quality", "high", "a.bmp"}, "not 'high'"},
                      RejectedCase{"qualityTrailingText", {"--quality", "75%", "a.bmp"}, "not '75%'"},
                      RejectedCase{"widthZero", {"--width", "0", "a.bmp"}, "'--width' needs a whole number"},
                      RejectedCase{"heightHuge", {"--height", "99999999999999999999", "a.bmp"}, "'--height'"},
                      RejectedCase{"heightEmpty", {"--height=", "a.bmp"}, "'--height'"},
                      RejectedCase{"missingValue", {"a.bmp", "--width"}, "'--width' needs a value"},
                      RejectedCase{"missingDirectory", {"a.bmp", "-C"}, "'-C' needs a value"},
                      RejectedCase{"emptyDirectory", {"-C", "", "a.bmp"}, "'-C' needs a directory"},
                      RejectedCase{"emptyScript", {"--script=", "a.bmp"}, "script name"},
                      RejectedCase{"switchWithValue", {"--fit=yes", "a.bmp"}, "'--fit' takes no value"},
                      RejectedCase{"twoModes", {"--fit", "--stretch", "a.bmp"}, "'--fit' and '--stretch'"},
                      RejectedCase{"keepSizeAndAuto", {"--keep-size", "--auto-width", "a.bmp"}, "sizing modes"},
                      RejectedCase{"sharpenAndBlur", {"--blur", "--sharpen", "a.bmp"}, "'--sharpen' and '--blur'"},
                      RejectedCase{"rgbaWithJpg", {"--rgba", "a.bmp"}, "'--rgba' needs --format png, tga or tif"},
                      RejectedCase{"rgbaWithBmp", {"--format", "bmp", "--rgba", "a.bmp"}, "'--rgba'"},
                      RejectedCase{"backgroundShort", {"--background", "#fff", "a.bmp"}, "not '#fff'"},
                      RejectedCase{"backgroundNotHex", {"--background", "12345g", "a.bmp"}, "#rrggbb, rrggbb or none"},
                      RejectedCase{"backgroundSigned", {"--background", "+1+2+3", "a.bmp"}, "not '+1+2+3'"},
                      RejectedCase{"backgroundName", {"--background", "white", "a.bmp"}, "not 'white'"},
                      RejectedCase{"backgroundMissing", {"a.bmp", "--background"}, "'--background' needs a value"},
                      RejectedCase{"noAutoOrientWithValue", {"--no-auto-orient=1", "a.bmp"}, "takes no value"},
                      RejectedCase{"firstProblemWins", {"--turbo", "--quality", "x"}, "unknown option '--turbo'"}),
    [](const ::testing::TestParamInfo<RejectedCase>& param) { return std::string(param.param.label); });

struct ActionCase {
    const char* label;
    Strings arguments;
    BatchCommandLine::Action action;
};
void PrintTo(const ActionCase& c, std::ostream* out) { *out << c.label; }

class ActionTest : public ::testing::TestWithParam<ActionCase> {};

TEST_P(ActionTest, HelpAndVersionWinOverEverythingElse)
{
    const ActionCase& testCase = GetParam();
    const BatchCommandLine parsed = ParseBatchCommandLine(testCase.arguments);
    EXPECT_EQ(parsed.action, testCase.action);
    EXPECT_EQ(parsed.error, "");
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ActionTest,
    ::testing::Values(ActionCase{"help", {"--help"}, BatchCommandLine::Action::ShowHelp},
                      ActionCase{"shortHelp", {"-h", "a.bmp"}, BatchCommandLine::Action::ShowHelp},
                      ActionCase{"helpAfterBadValue", {"--width", "x", "--help"}, BatchCommandLine::Action::ShowHelp},
                      ActionCase{"version", {"--version"}, BatchCommandLine::Action::ShowVersion},
                      ActionCase{"helpBeatsVersion", {"--version", "--help"}, BatchCommandLine::Action::ShowHelp},
                      ActionCase{"helpAsFileAfterDashDash", {"--", "--help"}, BatchCommandLine::Action::Convert},
                      ActionCase{"listScripts", {"--list-scripts"}, BatchCommandLine::Action::ListScripts},
                      ActionCase{"listScriptsIgnoresFiles", {"a.bmp", "--list-scripts"}, BatchCommandLine::Action::ListScripts},
                      ActionCase{"helpBeatsListScripts", {"--list-scripts", "-h"}, BatchCommandLine::Action::ShowHelp}),
    [](const ::testing::TestParamInfo<ActionCase>& param) { return std::string(param.param.label); });

TEST(BatchUsageTextTest, MentionsEveryOption)
{
    const std::string usage = BatchUsageText();
    for (const char* option : {"--format", "--quality", "--width", "--height", "--fit", "--stretch", "--auto-width",
                               "--auto-height", "--keep-size", "--auto-crop", "--rgba", "--sharpen", "--blur",
                               "--script", "--list-scripts", "--jobs", "--fast", "-C DIR", "--quiet", "--help", "--version",
                               "--shrink-only", "--no-auto-orient", "--no-colour-management", "--background"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

} // namespace
