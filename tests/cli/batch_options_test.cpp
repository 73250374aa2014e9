/*
 * Checks how the batch command's arguments are parsed and what its usage text says, without
 * converting a file. Most tests are tables: each row goes through ParseBatchCommandLine, and a
 * parametrized test compares the result. An accepted row describes its result as changes to a
 * default BatchCommandLine, so a setting that changes unasked fails the row as well. A rejected
 * row gives a piece of the error message, and an action row gives the action that has to win. Row
 * labels become test names, so they must be unique within one instantiation and use only letters,
 * digits and underscores.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/BatchOptions.h"

namespace {

using Strings = std::vector<std::string>;

// A command line and how it changes the defaults.
struct AcceptedCase {
    // Shown in failure output through PrintTo and used as the last part of the test's name.
    const char* label;
    // The arguments alone, without the program's name in front.
    Strings arguments;
    // Turns the defaults into the expected result. It is a plain function pointer, so a row's
    // lambda cannot capture anything.
    void (*expect)(BatchCommandLine&);
};
// GoogleTest finds this by argument lookup and prints the label in place of the raw bytes of the
// struct.
void PrintTo(const AcceptedCase& c, std::ostream* out) { *out << c.label; }

// Shared by the four instantiations Lines, OldSpellings, NewSpellings and Warnings. Their prefixes
// keep the test names apart where a label such as "stretch" or "keepSize" occurs in two tables.
class AcceptedLineTest : public ::testing::TestWithParam<AcceptedCase> {};

// Builds the expected result first, then parses the line and compares field by field. The checks
// are EXPECTs, so one run reports every field that differs. A field added to BatchCommandLine
// needs its own check here, or no table will notice when it is wrong.
TEST_P(AcceptedLineTest, GivesTheSettingsAndFiles)
{
    const AcceptedCase& testCase = GetParam();
    BatchCommandLine expected;
    // Nearly all rows end in a.bmp, so that file is filled in for them. A row with other files
    // replaces this list in its lambda.
    expected.files = {"a.bmp"};
    // Called after the file list is set, because a lambda may overwrite or clear it, as listOnly
    // does.
    testCase.expect(expected);

    const BatchCommandLine parsed = ParseBatchCommandLine(testCase.arguments);
    // Warnings do not count as errors: a row that expects warnings still needs an empty error.
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.action, expected.action);
    EXPECT_EQ(parsed.files, expected.files);
    EXPECT_EQ(parsed.directory, expected.directory);
    EXPECT_EQ(parsed.quiet, expected.quiet);
    EXPECT_EQ(parsed.verbose, expected.verbose);
    // Compares wording, number and order. A row that sets no warnings therefore also proves that
    // its line is accepted silently.
    EXPECT_EQ(parsed.warnings, expected.warnings);
    EXPECT_EQ(parsed.recursive, expected.recursive);
    EXPECT_EQ(parsed.filesFrom, expected.filesFrom);
    EXPECT_EQ(parsed.nullSeparated, expected.nullSeparated);
    // The shard is compared through its two numbers, so 3/4 has to agree in both the index and the
    // count.
    EXPECT_EQ(parsed.shard.Index(), expected.shard.Index());
    EXPECT_EQ(parsed.shard.Count(), expected.shard.Count());
    EXPECT_EQ(parsed.update, expected.update);
    EXPECT_EQ(parsed.prune, expected.prune);
    EXPECT_EQ(parsed.dryRun, expected.dryRun);
    EXPECT_EQ(parsed.catalogue, expected.catalogue);
    // Compares all settings with operator== at once. EXPECT_TRUE does not print the two sides, so
    // a failure here names no field; the row's label is the best hint to the setting concerned.
    EXPECT_TRUE(parsed.settings == expected.settings);
}

// Covers single options, repeats and combinations. The rule that shows up in many rows is that a
// later value replaces an earlier one: --quality 0 followed by --quality 100 leaves 100. An empty
// lambda means that the line must come out exactly as the defaults, as with --resampler classic
// followed by --resampler=default.
INSTANTIATE_TEST_SUITE_P(
    Lines, AcceptedLineTest,
    ::testing::Values(
        AcceptedCase{"defaults", {"a.bmp"}, [](BatchCommandLine&) {}},
        AcceptedCase{"update",
                     {"--update", "--prune", "--dry-run", "--catalogue=/var/tmp/c.sqlite", "a.bmp"},
                     [](BatchCommandLine& e) {
                         // All three are given together because --prune, --dry-run and --catalogue
                         // are each refused without --update.
                         e.update = e.prune = e.dryRun = true;
                         e.catalogue = "/var/tmp/c.sqlite";
                     }},
        AcceptedCase{"formatAndQuality",
                     {"--format", "png", "--quality=40", "a.bmp"},
                     [](BatchCommandLine& e) {
                         e.settings.outputFormat = ImageFormatId::Png;
                         // The quality is stored even though PNG does not use it. The parser
                         // reports the useless option and leaves the setting as given.
                         e.settings.quality = 40;
                         e.warnings = {"option '--quality' is ignored: --format png has no quality"};
                     }},
        AcceptedCase{"shard",
                     {"--shard", "3/4", "a.bmp"},
                     [](BatchCommandLine& e) { e.shard = SourceShard::FromText("3/4").value(); }},
        AcceptedCase{"shardWholeRun",
                     {"--shard=1/1", "a.bmp"},
                     [](BatchCommandLine& e) { e.shard = SourceShard::FromText("1/1").value(); }},
        AcceptedCase{"sizeSquare",
                     {"-s", "256", "a.bmp"},
                     [](BatchCommandLine& e) { e.settings.width = e.settings.height = 256; }},
        AcceptedCase{"sizeWidthByHeight",
                     {"--size=320x200", "a.bmp"},
                     [](BatchCommandLine& e) {
                         // The number before the x is the width: 320x200 gives width 320 and
                         // height 200. A single number, as in the row above, sets both.
                         e.settings.width = 320;
                         e.settings.height = 200;
                     }},
        AcceptedCase{"sizeThenHeight",
                     {"-s", "64", "--height", "48", "a.bmp"},
                     [](BatchCommandLine& e) {
                         // -s 64 first sets both sides to 64, then --height 48 replaces only the
                         // height, which leaves a box of 64 by 48.
                         e.settings.width = 64;
                         e.settings.height = 48;
                     }},
        AcceptedCase{"sizeList",
                     {"--size", "160x120,320x240", "-s", "64", "a.bmp"},
                     [](BatchCommandLine& e) {
                         // Width and height follow the last -s, here 64, while the list keeps each
                         // size from both options in the order given. The bare 64 enters it as 64
                         // by 64. The list is filled only when there is more than one size; the
                         // rows with a single size leave it empty.
                         e.settings.width = e.settings.height = 64;
                         e.settings.sizes = {{160, 120}, {320, 240}, {64, 64}};
                     }},
        AcceptedCase{"sizeRepeatedSame",
                     {"-s", "32", "-s", "32", "a.bmp"},
                     [](BatchCommandLine& e) {
                         e.settings.width = e.settings.height = 32;
                         // A repeated size is kept twice, unlike a repeated format, which is
                         // dropped from its list.
                         e.settings.sizes = {{32, 32}, {32, 32}};
                     }},
        AcceptedCase{"nameWithSizeTokens",
                     {"--name", "%s_%wx%h_%Wx%H", "a.bmp"},
                     [](BatchCommandLine& e) { e.settings.output.nameTemplate = "%s_%wx%h_%Wx%H"; }},
        AcceptedCase{"formatList",
                     {"--format", "webp,AVIF,jpeg,webp", "--quality", "avif=50,webp=75", "a.bmp"},
                     [](BatchCommandLine& e) {
                         // The first format in the list also becomes the single outputFormat.
                         // Names are matched without regard to case, and the second webp is
                         // dropped, so four items give three formats. A later --format with one
                         // name discards the whole list, as the next row shows.
                         e.settings.outputFormat = ImageFormatId::WebP;
                         e.settings.outputFormats = {ImageFormatId::WebP, ImageFormatId::Avif, ImageFormatId::Jpeg};
                         // Qualities given per format are kept here, and the general quality stays
                         // at its default.
                         e.settings.formatQuality = {{ImageFormatId::Avif, 50}, {ImageFormatId::WebP, 75}};
                     }},
        AcceptedCase{"formatListThenOne",
                     {"--format", "webp,jpg", "--format", "png", "a.bmp"},
                     [](BatchCommandLine& e) { e.settings.outputFormat = ImageFormatId::Png; }},
        AcceptedCase{"formatListLosslessWebp",
                     {"--format", "png,webp", "--lossless", "--quality", "60", "a.bmp"},
                     [](BatchCommandLine& e) {
                         // --lossless brings no warning, because one format of the list, WebP, can
                         // use it.
                         e.settings.outputFormat = ImageFormatId::Png;
                         e.settings.outputFormats = {ImageFormatId::Png, ImageFormatId::WebP};
                         e.settings.lossless = true;
                         e.settings.quality = 60;
                         // No output is left that could use the 60: PNG has no quality, and WebP
                         // gives its own up under --lossless.
                         e.warnings = {"option '--quality' is ignored: --lossless has no quality"};
                     }},
        AcceptedCase{"formatListWithoutQuality",
                     {"--format", "png,tif", "--lossless", "--quality", "jpg=60", "a.bmp"},
                     [](BatchCommandLine& e) {
                         // Neither PNG nor TIFF has a lossless mode or a quality, so everything
                         // except the formats is useless here. All of it is still stored.
                         e.settings.outputFormat = ImageFormatId::Png;
                         e.settings.outputFormats = {ImageFormatId::Png, ImageFormatId::Tiff};
                         e.settings.lossless = true;
                         e.settings.formatQuality = {{ImageFormatId::Jpeg, 60}};
                         // Three warnings in a fixed order: lossless, quality in general, then the
                         // quality named for jpg, a format that is not among the outputs. The
                         // formats appear under their short names in the order of the list.
                         e.warnings = {"option '--lossless' is ignored: only --format webp has a lossless mode, not png,tif",
                                       "option '--quality' is ignored: --format png,tif has no quality",
                                       "option '--quality' for jpg is ignored: no output has that format with a quality"};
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
                         // 1 is the smallest height accepted, and it has to survive as given.
                         // Setting a box does not change the sizing mode, so autoFit stays on.
                         e.settings.height = 1;
                     }},
        AcceptedCase{"stretch",
                     {"--stretch", "a.bmp"},
                     [](BatchCommandLine& e) {
                         // Fitting is the default sizing mode, so each other mode has to switch
                         // autoFit off as well as set its own flag. If the flag were set alone,
                         // two modes would be on at once.
                         e.settings.autoFit = false;
                         e.settings.stretch = true;
                     }},
        AcceptedCase{"fill",
                     {"--fill", "a.bmp"},
                     [](BatchCommandLine& e) {
                         // --fill follows the same pattern as --stretch and leaves the crop anchor
                         // at its default.
                         e.settings.autoFit = false;
                         e.settings.fill = true;
                     }},
        AcceptedCase{"fillWithAnchor",
                     {"--crop-anchor", "attention", "--fill", "a.bmp"},
                     [](BatchCommandLine& e) {
                         // The anchor stands before --fill and still brings no warning, so whether
                         // it is useful must be judged after the whole line has been read.
                         e.settings.autoFit = false;
                         e.settings.fill = true;
                         e.settings.cropAnchor = CropAnchor::Attention;
                     }},
        AcceptedCase{"cropAnchorLastWins",
                     {"--fill", "--crop-anchor=entropy", "--crop-anchor", "center", "a.bmp"},
                     [](BatchCommandLine& e) {
                         // The last anchor is center, and cropAnchor is left untouched here:
                         // center is the default and has replaced the earlier entropy. This row
                         // also covers that spelling, while the error message for a bad anchor
                         // says centre.
                         e.settings.autoFit = false;
                         e.settings.fill = true;
                     }},
        AcceptedCase{"cropAnchorWithoutFill",
                     {"--crop-anchor", "entropy", "a.bmp"},
                     [](BatchCommandLine& e) {
                         // Without --fill nothing is cropped. The anchor is stored all the same
                         // and the warning tells the user that it has no effect.
                         e.settings.cropAnchor = CropAnchor::Entropy;
                         e.warnings = {"option '--crop-anchor' is ignored: only --fill crops"};
                     }},
        AcceptedCase{"autoWidth",
                     {"--auto-width", "a.bmp"},
                     [](BatchCommandLine& e) {
                         // Like --stretch, this replaces the default mode. --keep-size, two rows
                         // further on, only switches autoFit off and has no flag of its own among
                         // the settings.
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
                         // --rgba needs a format with an alpha channel. TGA is one, while the
                         // default JPEG would make this line an error.
                         e.settings.outputFormat = ImageFormatId::Tga;
                         e.settings.autoCrop = true;
                         e.settings.forceRGBA = true;
                         e.settings.sharpen = true;
                     }},
        AcceptedCase{"rgbaBeforeFormat",
                     {"--rgba", "--format", "png", "--blur", "a.bmp"},
                     [](BatchCommandLine& e) {
                         // --rgba comes before --format png, at a point where the format is still
                         // the default jpg. The line is accepted only because the two are checked
                         // against each other at the end.
                         e.settings.outputFormat = ImageFormatId::Png;
                         e.settings.forceRGBA = true;
                         e.settings.blur = true;
                     }},
        AcceptedCase{"webpLosslessRgba",
                     {"--format", "WEBP", "--lossless", "--rgba", "a.bmp"},
                     [](BatchCommandLine& e) {
                         // WebP takes both --lossless and --rgba, so no warning is expected. The
                         // upper-case name is accepted too.
                         e.settings.outputFormat = ImageFormatId::WebP;
                         e.settings.lossless = true;
                         e.settings.forceRGBA = true;
                     }},
        AcceptedCase{"avifQualityRgba",
                     {"--format=avif", "--quality", "40", "--rgba", "a.bmp"},
                     [](BatchCommandLine& e) {
                         // AVIF has a quality and can carry alpha, so both options take effect
                         // without a warning.
                         e.settings.outputFormat = ImageFormatId::Avif;
                         e.settings.quality = 40;
                         e.settings.forceRGBA = true;
                     }},
        AcceptedCase{"scriptsInOrderWithRepeats",
                     {"--script", "b.lua", "--script=a.lua", "--script", "b.lua", "a.bmp"},
                     [](BatchCommandLine& e) { e.settings.scripts = {"b.lua", "a.lua", "b.lua"}; }},
        AcceptedCase{"filesAmongOptions",
                     {"z.png", "--quiet", "a.bmp", "-", "m.tga"},
                     [](BatchCommandLine& e) {
                         // Files may stand between options and keep their order. A lone dash
                         // counts as a file, not as an option.
                         e.files = {"z.png", "a.bmp", "-", "m.tga"};
                         e.quiet = true;
                     }},
        AcceptedCase{"dashDashEndsOptions",
                     {"--", "--fit", "-C", "a.bmp"},
                     [](BatchCommandLine& e) { e.files = {"--fit", "-C", "a.bmp"}; }},
        AcceptedCase{"directorySeparate", {"-C", "out dir", "a.bmp"}, [](BatchCommandLine& e) { e.directory = "out dir"; }},
        AcceptedCase{"directoryAttached", {"-Cout", "a.bmp"}, [](BatchCommandLine& e) { e.directory = "out"; }},
        AcceptedCase{"shortQuiet", {"-q", "a.bmp"}, [](BatchCommandLine& e) { e.quiet = true; }},
        AcceptedCase{"outputFolderAndName",
                     {"-r", "--output-dir", "thumbs", "--name", "tn_%s", "a.bmp"},
                     [](BatchCommandLine& e) {
                         // The folder and the name template are stored as typed; %s is not
                         // replaced during parsing.
                         e.recursive = true;
                         e.settings.output.folder = "thumbs";
                         e.settings.output.nameTemplate = "tn_%s";
                     }},
        AcceptedCase{"outputFolderForms",
                     {"-o", "x", "-oy", "--output-dir=-z", "--recursive", "a.bmp"},
                     [](BatchCommandLine& e) {
                         e.recursive = true;
                         // Three spellings of one option, and the last one wins. A value after the
                         // equals sign may begin with a dash, so -z is taken as the folder's name.
                         e.settings.output.folder = "-z";
                     }},
        AcceptedCase{"listOnly",
                     {"-0", "--files-from", "-"},
                     [](BatchCommandLine& e) {
                         // The expected list starts with a.bmp, which this line does not have. An
                         // empty file list is no error here, because --files-from supplies the
                         // sources.
                         e.files.clear();
                         e.filesFrom = "-";
                         e.nullSeparated = true;
                     }},
        AcceptedCase{"listAndFiles",
                     {"--files-from=list.txt", "--null", "a.bmp"},
                     [](BatchCommandLine& e) {
                         // A list and files on the command line may be combined, so a.bmp stays in
                         // the file list.
                         e.filesFrom = "list.txt";
                         e.nullSeparated = true;
                     }},
        AcceptedCase{"fastWithJobs",
                     {"--fast", "--jobs", "3", "a.bmp"},
                     [](BatchCommandLine& e) {
                         // The two options are independent: --fast sets only the JPEG switch, and
                         // --jobs only the number of jobs.
                         e.settings.fastJpeg = true;
                         e.settings.jobs = 3;
                     }},
        AcceptedCase{"resamplerClassic",
                     {"--resampler", "classic", "a.bmp"},
                     [](BatchCommandLine& e) { e.settings.resampler = ResamplerKind::Classic; }},
        AcceptedCase{"resamplerDefault",
                     {"--resampler", "classic", "--resampler=default", "a.bmp"},
                     [](BatchCommandLine&) {}},
        AcceptedCase{"photoSwitchesOff",
                     {"--no-auto-orient", "--no-colour-management", "--background", "none", "a.bmp"},
                     [](BatchCommandLine& e) {
                         e.settings.autoOrient = false;
                         e.settings.colourManagement = false;
                         // The word none leaves the colour without a value. In the two rows below,
                         // the six digits are read in pairs with or without a leading #: FF8000
                         // becomes 255, 128, 0 and 0a0b0c becomes 10, 11, 12.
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

// Every spelling the command has accepted since its first release, one a row,
// with what it sets: scripts written for it keep working.
using Line = BatchCommandLine;
// Rows here must not be dropped or changed to suit the parser. Where a spelling selects a default,
// an earlier option moves the setting away first: --format png, then --format JPG. Without the png
// the row would pass even if JPG were ignored. Limits are covered too, with 65535 for a height and
// 256 for jobs. An empty argument counts as a file name, and so does a second "--", since the
// first has already ended the options. Several lambdas join two assignments with a comma to stay
// on one line.
INSTANTIATE_TEST_SUITE_P(
    OldSpellings, AcceptedLineTest,
    ::testing::Values(
        AcceptedCase{"r", {"-r", "a.bmp"}, [](Line& e) { e.recursive = true; }},
        AcceptedCase{"recursive", {"--recursive", "a.bmp"}, [](Line& e) { e.recursive = true; }},
        AcceptedCase{"filesFrom", {"--files-from", "l", "a.bmp"}, [](Line& e) { e.filesFrom = "l"; }},
        AcceptedCase{"filesFromEquals", {"--files-from=l", "a.bmp"}, [](Line& e) { e.filesFrom = "l"; }},
        AcceptedCase{"zero", {"-0", "--files-from", "l", "a.bmp"}, [](Line& e) { e.filesFrom = "l", e.nullSeparated = true; }},
        AcceptedCase{"null", {"--null", "--files-from", "l", "a.bmp"}, [](Line& e) { e.filesFrom = "l", e.nullSeparated = true; }},
        AcceptedCase{"o", {"-o", "x", "a.bmp"}, [](Line& e) { e.settings.output.folder = "x"; }},
        AcceptedCase{"oAttached", {"-ox", "a.bmp"}, [](Line& e) { e.settings.output.folder = "x"; }},
        AcceptedCase{"outputDir", {"--output-dir", "x", "a.bmp"}, [](Line& e) { e.settings.output.folder = "x"; }},
        AcceptedCase{"outputDirEquals", {"--output-dir=x", "a.bmp"}, [](Line& e) { e.settings.output.folder = "x"; }},
        AcceptedCase{"name", {"--name", "t%s", "a.bmp"}, [](Line& e) { e.settings.output.nameTemplate = "t%s"; }},
        AcceptedCase{"nameEquals", {"--name=t%s", "a.bmp"}, [](Line& e) { e.settings.output.nameTemplate = "t%s"; }},
        AcceptedCase{"format", {"--format", "bmp", "a.bmp"}, [](Line& e) { e.settings.outputFormat = ImageFormatId::Bmp; }},
        AcceptedCase{"formatEquals", {"--format=tga", "a.bmp"}, [](Line& e) { e.settings.outputFormat = ImageFormatId::Tga; }},
        AcceptedCase{"formatJpg", {"--format", "png", "--format", "JPG", "a.bmp"}, [](Line&) {}},
        AcceptedCase{"quality", {"--quality", "9", "a.bmp"}, [](Line& e) { e.settings.quality = 9; }},
        AcceptedCase{"qualityEquals", {"--quality=9", "a.bmp"}, [](Line& e) { e.settings.quality = 9; }},
        AcceptedCase{"lossless", {"--format", "webp", "--lossless", "a.bmp"},
                     [](Line& e) { e.settings.outputFormat = ImageFormatId::WebP, e.settings.lossless = true; }},
        AcceptedCase{"rgba", {"--format", "tif", "--rgba", "a.bmp"},
                     [](Line& e) { e.settings.outputFormat = ImageFormatId::Tiff, e.settings.forceRGBA = true; }},
        AcceptedCase{"fit", {"--fit", "a.bmp"}, [](Line&) {}},
        AcceptedCase{"stretch", {"--stretch", "a.bmp"}, [](Line& e) { e.settings.autoFit = false, e.settings.stretch = true; }},
        AcceptedCase{"autoWidth", {"--auto-width", "a.bmp"}, [](Line& e) { e.settings.autoFit = false, e.settings.autoWidth = true; }},
        AcceptedCase{"autoHeight", {"--auto-height", "a.bmp"}, [](Line& e) { e.settings.autoFit = false, e.settings.autoHeight = true; }},
        AcceptedCase{"keepSize", {"--keep-size", "a.bmp"}, [](Line& e) { e.settings.autoFit = false; }},
        AcceptedCase{"width", {"--width", "7", "a.bmp"}, [](Line& e) { e.settings.width = 7; }},
        AcceptedCase{"widthEquals", {"--width=7", "a.bmp"}, [](Line& e) { e.settings.width = 7; }},
        AcceptedCase{"height", {"--height", "65535", "a.bmp"}, [](Line& e) { e.settings.height = 65535; }},
        AcceptedCase{"heightEquals", {"--height=7", "a.bmp"}, [](Line& e) { e.settings.height = 7; }},
        AcceptedCase{"autoCrop", {"--auto-crop", "a.bmp"}, [](Line& e) { e.settings.autoCrop = true; }},
        AcceptedCase{"shrinkOnly", {"--shrink-only", "a.bmp"}, [](Line& e) { e.settings.shrinkOnly = true; }},
        AcceptedCase{"noAutoOrient", {"--no-auto-orient", "a.bmp"}, [](Line& e) { e.settings.autoOrient = false; }},
        AcceptedCase{"noColourManagement", {"--no-colour-management", "a.bmp"},
                     [](Line& e) { e.settings.colourManagement = false; }},
        AcceptedCase{"background", {"--background", "000000", "a.bmp"}, [](Line& e) { e.settings.background = BackgroundColour{0, 0, 0}; }},
        AcceptedCase{"backgroundEquals", {"--background=none", "a.bmp"}, [](Line& e) { e.settings.background.reset(); }},
        AcceptedCase{"sharpen", {"--sharpen", "a.bmp"}, [](Line& e) { e.settings.sharpen = true; }},
        AcceptedCase{"blur", {"--blur", "a.bmp"}, [](Line& e) { e.settings.blur = true; }},
        AcceptedCase{"script", {"--script", "s.lua", "a.bmp"}, [](Line& e) { e.settings.scripts = {"s.lua"}; }},
        AcceptedCase{"scriptEquals", {"--script=s", "a.bmp"}, [](Line& e) { e.settings.scripts = {"s"}; }},
        AcceptedCase{"jobs", {"--jobs", "256", "a.bmp"}, [](Line& e) { e.settings.jobs = 256; }},
        AcceptedCase{"jobsEquals", {"--jobs=1", "a.bmp"}, [](Line& e) { e.settings.jobs = 1; }},
        AcceptedCase{"fast", {"--fast", "a.bmp"}, [](Line& e) { e.settings.fastJpeg = true; }},
        AcceptedCase{"C", {"-C", "d", "a.bmp"}, [](Line& e) { e.directory = "d"; }},
        AcceptedCase{"CAttached", {"-Cd", "a.bmp"}, [](Line& e) { e.directory = "d"; }},
        AcceptedCase{"q", {"-q", "a.bmp"}, [](Line& e) { e.quiet = true; }},
        AcceptedCase{"quiet", {"--quiet", "a.bmp"}, [](Line& e) { e.quiet = true; }},
        AcceptedCase{"dash", {"a.bmp", "-"}, [](Line& e) { e.files = {"a.bmp", "-"}; }},
        AcceptedCase{"emptyFile", {"a.bmp", ""}, [](Line& e) { e.files = {"a.bmp", ""}; }},
        AcceptedCase{"bracketsStayOneFile", {"[a,b]"}, [](Line& e) { e.files = {"[a,b]"}; }},
        AcceptedCase{"dashDash", {"a.bmp", "--", "-q", "--"}, [](Line& e) { e.files = {"a.bmp", "-q", "--"}; }},
        AcceptedCase{"valueLikeAnOption", {"--name", "-q", "a.bmp"}, [](Line& e) {
                         // An option that needs a value takes the next argument whatever it looks
                         // like. -q becomes the template here, and quiet stays off.
                         e.settings.output.nameTemplate = "-q";
                         // The adjacent string literals form one warning. Without %s every source
                         // would get the same output name, so only the collision numbering could
                         // tell the files apart.
                         e.warnings = {"option '--name' has no %s: every output would share the name '-q', told "
                                       "apart only by \" copy\", \" copy 2\"..."};
                     }}),
    [](const ::testing::TestParamInfo<AcceptedCase>& param) { return std::string(param.param.label); });

// One dash may join several letters. A letter that takes a value ends the group and uses the rest
// as its value, so -qCd means quiet and directory d. The largest --max-pixels here is 2 to the
// power of 64 minus 1, the most that 64 bits hold; one more is refused in the table of rejected
// lines. The jpeg rows set png first, because jpg is the default and would hide a spelling that
// had no effect.
INSTANTIATE_TEST_SUITE_P(
    NewSpellings, AcceptedLineTest,
    ::testing::Values(
        AcceptedCase{"formatJpeg", {"--format", "png", "--format", "jpeg", "a.bmp"}, [](Line&) {}},
        AcceptedCase{"formatJpegMixedCase", {"--format", "png", "--format=JpEg", "a.bmp"}, [](Line&) {}},
        AcceptedCase{"formatTiff", {"--format", "TIFF", "a.bmp"}, [](Line& e) { e.settings.outputFormat = ImageFormatId::Tiff; }},
        AcceptedCase{"noColorManagement", {"--no-color-management", "a.bmp"},
                     [](Line& e) { e.settings.colourManagement = false; }},
        AcceptedCase{"v", {"-v", "a.bmp"}, [](Line& e) { e.verbose = true; }},
        AcceptedCase{"verbose", {"--verbose", "a.bmp"}, [](Line& e) { e.verbose = true; }},
        AcceptedCase{"maxPixels", {"--max-pixels", "1", "a.bmp"}, [](Line& e) { e.settings.maxPixels = 1; }},
        AcceptedCase{"maxPixelsHuge", {"--max-pixels=18446744073709551615", "a.bmp"},
                     [](Line& e) { e.settings.maxPixels = 18446744073709551615u; }},
        AcceptedCase{"joinedSwitches", {"-rqv", "a.bmp"}, [](Line& e) { e.recursive = e.quiet = e.verbose = true; }},
        AcceptedCase{"joinedSwitchAndFolder", {"-qCd", "a.bmp"}, [](Line& e) { e.quiet = true, e.directory = "d"; }},
        AcceptedCase{"keepList", {"--keep", "exif,icc", "a.bmp"},
                     [](Line& e) { e.settings.keptMetadata.exif = e.settings.keptMetadata.icc = true; }},
        AcceptedCase{"keepAllAndGps", {"--keep=all,gps", "a.bmp"}, [](Line& e) {
                         // all and gps are given together, and all five kinds have to be on. In
                         // the next row gps alone also switches exif on. The row after that shows
                         // that none clears what an earlier --keep chose, which leaves the
                         // defaults.
                         MetadataSelection& keep = e.settings.keptMetadata;
                         keep.exif = keep.xmp = keep.iptc = keep.icc = keep.gps = true;
                     }},
        AcceptedCase{"keepGpsNamesExif", {"--keep", "gps", "a.bmp"},
                     [](Line& e) { e.settings.keptMetadata.exif = e.settings.keptMetadata.gps = true; }},
        AcceptedCase{"keepNoneLast", {"--keep", "xmp", "--keep", "none", "a.bmp"}, [](Line&) {}}),
    [](const ::testing::TestParamInfo<AcceptedCase>& param) { return std::string(param.param.label); });

// Options taken as given, with a warning that they will not do what they
// seem to ask.
INSTANTIATE_TEST_SUITE_P(
    Warnings, AcceptedLineTest,
    ::testing::Values(
        AcceptedCase{"keepWithTga", {"--format", "tga", "--keep", "exif", "a.bmp"}, [](Line& e) {
                         e.settings.outputFormat = ImageFormatId::Tga;
                         // The selection is recorded although TGA cannot carry it, so the warning
                         // is the only sign for the user that the metadata will be missing.
                         e.settings.keptMetadata.exif = true;
                         e.warnings = {"option '--keep' is ignored: --format tga carries no metadata"};
                     }},
        AcceptedCase{"losslessWithJpg", {"--lossless", "a.bmp"}, [](Line& e) {
                         e.settings.lossless = true;
                         // No --format is given, so the message names the default format, jpg.
                         e.warnings = {"option '--lossless' is ignored: only --format webp has a lossless mode, not jpg"};
                     }},
        AcceptedCase{"losslessWithAvif", {"--format", "avif", "--lossless", "a.bmp"}, [](Line& e) {
                         e.settings.outputFormat = ImageFormatId::Avif;
                         e.settings.lossless = true;
                         // AVIF has a quality but no lossless mode here, and so it gets the same
                         // warning as JPEG.
                         e.warnings = {"option '--lossless' is ignored: only --format webp has a lossless mode, not avif"};
                     }},
        AcceptedCase{"qualityWithTiff", {"--quality", "80", "--format", "tiff", "a.bmp"}, [](Line& e) {
                         e.settings.outputFormat = ImageFormatId::Tiff;
                         e.settings.quality = 80;
                         // The user typed tiff, but the message says tif, the program's own name
                         // for the format. --quality came before --format, so the warning has to
                         // wait until the final format is known.
                         e.warnings = {"option '--quality' is ignored: --format tif has no quality"};
                     }},
        AcceptedCase{"qualityWithLosslessWebp", {"--format", "webp", "--lossless", "--quality", "80", "a.bmp"},
                     [](Line& e) {
                         e.settings.outputFormat = ImageFormatId::WebP;
                         e.settings.lossless = true;
                         e.settings.quality = 80;
                         // WebP does have a quality, so the message blames --lossless and not the
                         // format.
                         e.warnings = {"option '--quality' is ignored: --lossless has no quality"};
                     }},
        AcceptedCase{"qualityWithEveryLossyFormat", {"--quality", "80", "--format", "webp", "--format", "avif", "a.bmp"},
                     [](Line& e) {
                         // The later --format replaces webp with avif. Both have a quality, so the
                         // 80 is used and no warning may appear.
                         e.settings.outputFormat = ImageFormatId::Avif;
                         e.settings.quality = 80;
                     }},
        AcceptedCase{"nameWithoutToken", {"--name", "thumb", "a.bmp"}, [](Line& e) {
                         e.settings.output.nameTemplate = "thumb";
                         // The warning quotes the template, so that the user sees the one name
                         // that all outputs would compete for.
                         e.warnings = {"option '--name' has no %s: every output would share the name 'thumb', told "
                                       "apart only by \" copy\", \" copy 2\"..."};
                     }},
        AcceptedCase{"nameWithUnknownToken", {"--name", "%s_%d%", "a.bmp"}, [](Line& e) {
                         e.settings.output.nameTemplate = "%s_%d%";
                         // The template is checked from left to right: %s is known, %d is not, and
                         // the % at the end has no letter after it. That makes two warnings. The
                         // one about a missing %s does not appear, because %s is there.
                         e.warnings = {"option '--name': '%d' is kept as written; only %s, %w, %h, %W and %H stand for something",
                                       "option '--name': '%' is kept as written; only %s, %w, %h, %W and %H stand for something"};
                     }},
        AcceptedCase{"nameWithOnlyUnknownToken", {"--name", "%n", "a.bmp"}, [](Line& e) {
                         e.settings.output.nameTemplate = "%n";
                         // An unknown token does not count as %s, so this template earns both
                         // kinds of warning, the one about the token first.
                         e.warnings = {"option '--name': '%n' is kept as written; only %s, %w, %h, %W and %H stand for something",
                                       "option '--name' has no %s: every output would share the name '%n', told "
                                       "apart only by \" copy\", \" copy 2\"..."};
                     }}),
    [](const ::testing::TestParamInfo<AcceptedCase>& param) { return std::string(param.param.label); });

// A rejected command line and a piece of its message.
struct RejectedCase {
    const char* label;
    Strings arguments;
    // Only a part of the message, so that a row fixes the words that matter, mostly the option and
    // the rejected value, and leaves the rest free to change.
    const char* messagePart;
};
void PrintTo(const RejectedCase& c, std::ostream* out) { *out << c.label; }

class RejectedLineTest : public ::testing::TestWithParam<RejectedCase> {};

// An accepted line has an empty error, in which no message part can be found, so a row also fails
// when its line is wrongly accepted.
TEST_P(RejectedLineTest, NamesTheProblem)
{
    const RejectedCase& testCase = GetParam();
    const BatchCommandLine parsed = ParseBatchCommandLine(testCase.arguments);
    // A rejected line keeps the action Convert, even if it asked for something else.
    // --list-scripts with --turbo, or --thumbnailer with one file, must not come back as that
    // other action.
    EXPECT_EQ(parsed.action, BatchCommandLine::Action::Convert);
    EXPECT_NE(parsed.error.find(testCase.messagePart), std::string::npos) << parsed.error;
}

// The first bad value is the one reported, but an unknown option goes before it: --quality x
// --turbo names --turbo. Some messages name the short spelling when the long one was typed, so
// --verbose=yes is reported as -v. Numbers must be whole and within range, without trailing text:
// 75%, 101 and 65536 as a size all fail. Options that clash are refused: two sizing modes, sharpen
// with blur, --rgba with JPEG or BMP, and several sizes or formats with --update.
INSTANTIATE_TEST_SUITE_P(
    Lines, RejectedLineTest,
    ::testing::Values(RejectedCase{"noFiles", {"--fit"}, "no files"},
                      RejectedCase{"unknownResampler", {"--resampler", "lanczos", "a.bmp"},
                                   "option '--resampler' needs default or classic, not 'lanczos'"},
                      RejectedCase{"nothing", {}, "no files"},
                      RejectedCase{"keepUnknownKind", {"--keep", "exif,date", "a.bmp"},
                                   "option '--keep' needs none, all or a list of exif, xmp, iptc, icc, gps, not "
                                   "'exif,date'"},
                      RejectedCase{"keepEmptyItem", {"--keep", "exif,", "a.bmp"}, "option '--keep' needs"},
                      RejectedCase{"unknownOption", {"--turbo", "a.bmp"}, "unknown option '--turbo'"},
                      RejectedCase{"listScriptsWithBadOption", {"--list-scripts", "--turbo"}, "unknown option '--turbo'"},
                      RejectedCase{"unknownShortOption", {"-x", "a.bmp"}, "unknown option '-x'"},
                      RejectedCase{"unknownFormat", {"--format", "gif", "a.bmp"}, "not 'gif'"},
                      RejectedCase{"formatNameWithDot", {"--format", ".jpg", "a.bmp"}, "not '.jpg'"},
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
                      RejectedCase{"fillAndFit", {"--fill", "--fit", "a.bmp"}, "'--fill' and '--fit'"},
                      RejectedCase{"unknownCropAnchor", {"--fill", "--crop-anchor", "faces", "a.bmp"},
                                   "option '--crop-anchor' needs centre, attention or entropy, not 'faces'"},
                      RejectedCase{"keepSizeAndAuto", {"--keep-size", "--auto-width", "a.bmp"}, "sizing modes"},
                      RejectedCase{"sharpenAndBlur", {"--blur", "--sharpen", "a.bmp"}, "'--sharpen' and '--blur'"},
                      RejectedCase{"rgbaWithJpg", {"--rgba", "a.bmp"}, "'--rgba' needs --format png, tga, tif, webp or avif"},
                      RejectedCase{"readOnlyFormat", {"--format", "heic", "a.bmp"}, "webp, avif, not 'heic'"},
                      RejectedCase{"rgbaWithBmp", {"--format", "bmp", "--rgba", "a.bmp"}, "'--rgba'"},
                      RejectedCase{"backgroundShort", {"--background", "#fff", "a.bmp"}, "not '#fff'"},
                      RejectedCase{"backgroundNotHex", {"--background", "12345g", "a.bmp"}, "#rrggbb, rrggbb or none"},
                      RejectedCase{"backgroundSigned", {"--background", "+1+2+3", "a.bmp"}, "not '+1+2+3'"},
                      RejectedCase{"backgroundName", {"--background", "white", "a.bmp"}, "not 'white'"},
                      RejectedCase{"backgroundMissing", {"a.bmp", "--background"}, "'--background' needs a value"},
                      RejectedCase{"noAutoOrientWithValue", {"--no-auto-orient=1", "a.bmp"}, "takes no value"},
                      RejectedCase{"emptyOutputFolder", {"-o", "", "a.bmp"}, "'-o' needs a directory"},
                      RejectedCase{"missingOutputFolder", {"a.bmp", "--output-dir"}, "'--output-dir' needs a value"},
                      RejectedCase{"nameWithFolder", {"--name", "x/%s", "a.bmp"}, "without '/'"},
                      RejectedCase{"emptyName", {"--name=", "a.bmp"}, "'--name'"},
                      RejectedCase{"nullWithoutList", {"-0", "a.bmp"}, "'-0' needs --files-from"},
                      RejectedCase{"emptyList", {"--files-from", ""}, "'--files-from' needs a file"},
                      RejectedCase{"shardZero", {"--shard", "0/4", "a.bmp"}, "'--shard' needs K/N, whole numbers with 1 <= K <= N such as 2/4, not '0/4'"},
                      RejectedCase{"shardBeyondCount", {"--shard", "5/4", "a.bmp"}, "not '5/4'"},
                      RejectedCase{"shardOfNone", {"--shard=1/0", "a.bmp"}, "not '1/0'"},
                      RejectedCase{"shardJunk", {"--shard", "half", "a.bmp"}, "not 'half'"},
                      RejectedCase{"shardWithoutCount", {"--shard", "2", "a.bmp"}, "not '2'"},
                      RejectedCase{"shardEmpty", {"--shard=", "a.bmp"}, "'--shard' needs K/N"},
                      RejectedCase{"shardMissing", {"a.bmp", "--shard"}, "'--shard' needs a value"},
                      RejectedCase{"firstProblemWins", {"--quality", "x", "--width", "0", "a.bmp"}, "not 'x'"},
                      RejectedCase{"unknownOptionWins", {"--quality", "x", "--turbo"}, "unknown option '--turbo'"},
                      RejectedCase{"maxPixelsZero", {"--max-pixels", "0", "a.bmp"}, "'--max-pixels' needs a whole number of at least 1, not '0'"},
                      RejectedCase{"maxPixelsTooLarge", {"--max-pixels", "18446744073709551616", "a.bmp"}, "'--max-pixels'"},
                      RejectedCase{"verboseWithValue", {"--verbose=yes", "a.bmp"}, "option '-v' takes no value"},
                      RejectedCase{"emptyAttachedFolder", {"--output-dir=", "a.bmp"}, "'-o' needs a directory"},
                      RejectedCase{"missingValueAfterJoinedSwitches", {"a.bmp", "-qC"}, "'-C' needs a value"},
                      RejectedCase{"sizeZero", {"-s", "0", "a.bmp"}, "'-s' needs N or WxH"},
                      RejectedCase{"formatListUnknown", {"--format", "webp,gifx", "a.bmp"}, "avif, not 'gifx'"},
                      RejectedCase{"formatListEmptyItem", {"--format", "webp,", "a.bmp"}, "avif, not ''"},
                      RejectedCase{"qualityItemNoFormat", {"--quality", "webp=50,=3", "a.bmp"}, "FORMAT=N items"},
                      RejectedCase{"qualityItemTooHigh", {"--quality", "jpg=101", "a.bmp"}, "not 'jpg=101'"},
                      RejectedCase{"sizeListWithEmptyItem", {"-s", "64,,32", "a.bmp"}, "not '64,,32'"},
                      RejectedCase{"sizeListBadItem", {"--size", "64,3x", "a.bmp"}, "not '64,3x'"},
                      RejectedCase{"sizeNoHeight", {"-s", "64x", "a.bmp"}, "not '64x'"},
                      RejectedCase{"sizeUpperCaseCross", {"-s", "64X48", "a.bmp"}, "not '64X48'"},
                      RejectedCase{"sizeTooLarge", {"--size", "65536", "a.bmp"}, "not '65536'"},
                      RejectedCase{"thumbnailerOneFile", {"--thumbnailer", "-s", "128", "a.bmp"}, "INPUT and OUTPUT"},
                      RejectedCase{"thumbnailerThreeFiles", {"--thumbnailer", "a", "b", "c"}, "INPUT and OUTPUT"},
                      RejectedCase{"thumbnailerBadSize", {"--thumbnailer", "-s", "x", "a", "b"}, "not 'x'"},
                      RejectedCase{"cacheSizeUnknown", {"--xdg-cache", "huge", "a.bmp"}, "x-large or xx-large, not 'huge'"},
                      RejectedCase{"cacheAndThumbnailer", {"--xdg-cache", "normal", "--thumbnailer", "a", "b"}, "exclude each other"},
                      RejectedCase{"pruneAlone", {"--prune", "a.bmp"}, "option '--prune' needs --update"},
                      RejectedCase{"dryRunAlone", {"--dry-run", "a.bmp"}, "option '--dry-run' needs --update"},
                      RejectedCase{"catalogueAlone", {"--catalogue", "c", "a.bmp"}, "option '--catalogue' needs --update"},
                      RejectedCase{"emptyCatalogue", {"--update", "--catalogue=", "a.bmp"}, "'--catalogue' needs a file"},
                      RejectedCase{"thumbnailerOfSeveralSizes", {"--thumbnailer", "-s", "128,256", "a", "b"},
                                   "'--thumbnailer' makes one PNG of each source: give one size"},
                      RejectedCase{"cacheOfSeveralSizes", {"--xdg-cache", "large", "-s", "64,128", "a.bmp"},
                                   "'--xdg-cache' makes one PNG of each source: give one size"},
                      RejectedCase{"updateOfSeveralSizes", {"--update", "-s", "64,128", "a.bmp"}, "one size and one format"},
                      RejectedCase{"updateOfSeveralFormats", {"--update", "--format", "webp,jpg", "a.bmp"},
                                   "one size and one format"}),
    [](const ::testing::TestParamInfo<RejectedCase>& param) { return std::string(param.param.label); });

// A command line and the action it has to choose. Unlike AcceptedCase it says nothing about files
// or settings.
struct ActionCase {
    const char* label;
    Strings arguments;
    // Names the expected action itself; Convert is what a line gets when it asks for nothing
    // special.
    BatchCommandLine::Action action;
};
void PrintTo(const ActionCase& c, std::ostream* out) { *out << c.label; }

class ActionTest : public ::testing::TestWithParam<ActionCase> {};

// Only the action and the absence of an error are checked, so these rows do not say what becomes
// of the remaining arguments.
TEST_P(ActionTest, HelpAndVersionWinOverEverythingElse)
{
    const ActionCase& testCase = GetParam();
    const BatchCommandLine parsed = ParseBatchCommandLine(testCase.arguments);
    EXPECT_EQ(parsed.action, testCase.action);
    // An earlier mistake must not hide the help: --width x --help has a bad value, yet it has to
    // show the help and report no error.
    EXPECT_EQ(parsed.error, "");
}

// Precedence does not depend on position: --version followed by --help still shows the help, and
// so does --list-scripts followed by -h. After "--" the word --help is a file name, which leaves
// the action at Convert. --list-scripts needs no files and accepts them if given, while
// --thumbnailer needs exactly two names, an input and an output. The help is shown for
// --thumbnailer even without those names.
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
                      ActionCase{"helpBeatsListScripts", {"--list-scripts", "-h"}, BatchCommandLine::Action::ShowHelp},
                      ActionCase{"thumbnailer", {"--thumbnailer", "-s", "256", "file:///a.heic", "/tmp/o.png"},
                                 BatchCommandLine::Action::DesktopThumbnail},
                      ActionCase{"fillCache", {"-r", "--xdg-cache", "x-large", "photos"},
                                 BatchCommandLine::Action::FillThumbnailCache},
                      ActionCase{"helpBeatsThumbnailer", {"--thumbnailer", "--help"}, BatchCommandLine::Action::ShowHelp}),
    [](const ::testing::TestParamInfo<ActionCase>& param) { return std::string(param.param.label); });

// An unknown option's message, whole: with the nearest known option when
// one is close enough.
TEST(UnknownOptionTest, SuggestsTheNearestKnownOption)
{
    // A suggestion appears for a slip such as a missing or swapped letter, a missing dash or a
    // wrong capital. --turbo is too far from every option and gets none. The message repeats the
    // argument as typed, so --formt=png keeps its value, but the suggestion is the bare option. In
    // a joined group only the wrong letter is named: -qx reports -x. The row starting with "--"
    // expects no error, because --x after it is a file.
    const std::pair<Strings, std::string> cases[] = {
        {{"--recur", "a.bmp"}, "unknown option '--recur'; did you mean '--recursive'?"},
        {{"--formt=png", "a.bmp"}, "unknown option '--formt=png'; did you mean '--format'?"},
        {{"--qualtiy", "5", "a.bmp"}, "unknown option '--qualtiy'; did you mean '--quality'?"},
        {{"--no-colour-managment", "a.bmp"}, "unknown option '--no-colour-managment'; did you mean '--no-colour-management'?"},
        {{"--Verbose", "a.bmp"}, "unknown option '--Verbose'; did you mean '--verbose'?"},
        {{"--outputdir", "x", "a.bmp"}, "unknown option '--outputdir'; did you mean '--output-dir'?"},
        {{"--turbo", "a.bmp"}, "unknown option '--turbo'"},
        {{"--", "a.bmp", "--x"}, ""},
        {{"-x", "a.bmp"}, "unknown option '-x'"},
        {{"-qx", "a.bmp"}, "unknown option '-x'"},
    };
    // Compares the whole message, so an unwanted suggestion fails as well. A failure is labelled
    // with the first argument, which means that each row needs at least one.
    for (const auto& [arguments, message] : cases)
        EXPECT_EQ(ParseBatchCommandLine(arguments).error, message) << arguments.front();
}

// Guards the layout of the help text: the width of its lines, the order of its headings and the
// form of an option's line. The headings are written out below, so renaming or moving a group
// means changing this test too.
TEST(BatchUsageTextTest, FitsEightyColumnsInTheGroupsOfTheOptions)
{
    const std::string usage = BatchUsageText();
    std::size_t lineStart = 0;
    // Walks the text from one newline to the next. For "ab\ncd\n" the newlines are at 2 and 5, so
    // the checked lengths are 2 and 2, and lineStart ends at 6, the size of the text.
    for (std::size_t end = usage.find('\n'); end != std::string::npos; end = usage.find('\n', lineStart)) {
        // The newline itself is not counted, so 80 characters are still allowed. The length is in
        // bytes, which means that a character outside ASCII would count more than once.
        EXPECT_LE(end - lineStart, 80u) << usage.substr(lineStart, end - lineStart);
        lineStart = end + 1;
    }
    // Text after the last newline would leave lineStart short of the end. The loop would also have
    // skipped that text, so this check completes the one on width.
    EXPECT_EQ(lineStart, usage.size()) << "the text ends with a newline";
    EXPECT_TRUE(usage.starts_with("Usage: plavenor-batch [options] [--] FILE|FOLDER...\n")) << usage;
    // Position of the heading found last. Zero is a valid start because the usage line comes
    // before the first heading.
    std::size_t previous = 0;
    for (const char* heading : {"\nSources:\n", "\nOutput:\n", "\nKeeping outputs up to date:\n", "\nSize (", "\nPhotos (", "\nFilters and scripts:\n",
                                "\nRunning:\n", "\nExit status: "}) {
        // The newline in front of each heading makes the search match only at the start of a line,
        // not a word inside a description.
        const std::size_t at = usage.find(heading);
        // Stops the test at a missing heading. npos is the largest possible value, so it would
        // pass the order check below and then make the next heading fail for no fault of its own.
        ASSERT_NE(at, std::string::npos) << heading;
        EXPECT_GT(at, previous) << heading;
        previous = at;
    }
    // An option's line starts with its names; the second spelling stays in its description.
    EXPECT_NE(usage.find("\n  -o, --output-dir DIR   "), std::string::npos) << usage;
    // The American spelling works as an option but gets no line of its own, so the description is
    // the one place where a user can learn of it.
    EXPECT_NE(usage.find("(also --no-color-management)"), std::string::npos) << usage;
}

// A plain search for each text in the list. It proves that an option is mentioned somewhere, not
// that it has its own line or a correct description. The list is kept by hand, so a new option has
// to be added here to be covered.
TEST(BatchUsageTextTest, MentionsEveryOption)
{
    const std::string usage = BatchUsageText();
    // Some entries include the placeholder of their value. "--keep LIST" needs it, because
    // "--keep" alone would already be found in "--keep-size". The last two entries are format
    // names, not options: they make sure that the longer spellings of jpg and tif are documented.
    for (const char* option : {"--format", "--quality", "--width", "--height", "--fit", "--stretch", "--auto-width",
                               "--auto-height", "--keep-size", "--auto-crop", "--rgba", "--sharpen", "--blur",
                               "--script", "--list-scripts", "--jobs", "--fast", "-C DIR", "--quiet", "--help", "--version",
                               "--shrink-only", "--no-auto-orient", "--no-colour-management", "--background",
                               "--recursive", "--output-dir", "--name", "--files-from", "--null", "--max-pixels",
                               "--verbose", "--update", "--prune", "--dry-run", "--catalogue FILE", "--resampler", "--fill", "--crop-anchor", "--keep LIST", "jpeg", "tiff"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

} // namespace
