/*
 * Checks that OutputSettingsDigest changes with the settings that shape the output's bytes and
 * stays the same for those that do not. Each case prepares settings, changes a copy and compares
 * the two digests. A separate test writes real script files, to show that the digest depends on
 * what a script contains and not only on its name.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <ostream>
#include <string>

#include "app/SettingsDigest.h"
#include "support/TestSupport.h"

namespace {

struct DigestCase {
    const char* label;
    // Applied to a copy of the starting settings, so the two sides differ in nothing else.
    std::function<void(BatchSettings&)> change;
    // Whether the outputs' bytes may differ, and so the digest must.
    bool changesOutput;
    // The settings both sides start from, changed from the defaults.
    std::function<void(BatchSettings&)> start = [](BatchSettings&) {};
};
// Shows a failing case by its label, as the functions it holds have no readable form.
void PrintTo(const DigestCase& c, std::ostream* out) { *out << c.label; }

class SettingsDigestTest : public ::testing::TestWithParam<DigestCase> {};

TEST_P(SettingsDigestTest, FollowsWhatChangesTheBytes)
{
    BatchSettings settings;
    GetParam().start(settings);
    // Copied only after start has run, so that both sides share the prepared state.
    BatchSettings changed = settings;
    GetParam().change(changed);
    // Tests both directions at once: a digest that misses a relevant setting fails, and so does
    // one that reacts to an irrelevant setting.
    EXPECT_EQ(OutputSettingsDigest(settings) != OutputSettingsDigest(changed), GetParam().changesOutput);
    EXPECT_EQ(OutputSettingsDigest(settings).size(), 64u);
}

// Some settings appear twice, because whether they count depends on the others. Quality counts
// with the default format but not for PNG, and the width counts by default but not once autoFit is
// off. The script case names a file that does not exist, and the digest must still change. The
// number of jobs must not count, as it leaves the outputs' bytes alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsDigestTest,
    ::testing::Values(
        DigestCase{"format", [](BatchSettings& s) { s.outputFormat = ImageFormatId::Png; }, true},
        DigestCase{"jpegQuality", [](BatchSettings& s) { s.quality = 90; }, true},
        DigestCase{"pngQualityUnused", [](BatchSettings& s) { s.quality = 10; }, false,
                   [](BatchSettings& s) { s.outputFormat = ImageFormatId::Png; }},
        DigestCase{"losslessWebpQualityUnused", [](BatchSettings& s) { s.quality = 10; }, false,
                   [](BatchSettings& s) {
                       // Both sides start as lossless WebP, where quality has no effect. The next
                       // case starts from WebP alone, and there turning lossless on must change
                       // the digest.
                       s.outputFormat = ImageFormatId::WebP;
                       s.lossless = true;
                   }},
        DigestCase{"webpLossless", [](BatchSettings& s) { s.lossless = true; }, true,
                   [](BatchSettings& s) { s.outputFormat = ImageFormatId::WebP; }},
        DigestCase{"keepSizeBoxUnused", [](BatchSettings& s) { s.width = 10; }, false,
                   [](BatchSettings& s) { s.autoFit = false; }},
        DigestCase{"losslessJpegIgnored", [](BatchSettings& s) { s.lossless = true; }, false},
        DigestCase{"box", [](BatchSettings& s) { s.width = 160; }, true},
        DigestCase{"mode",
                   [](BatchSettings& s) {
                       // Both fields change together, since this case covers the switch from
                       // fitting to stretching as one step.
                       s.autoFit = false;
                       s.stretch = true;
                   },
                   true},
        DigestCase{"shrinkOnly", [](BatchSettings& s) { s.shrinkOnly = true; }, true},
        DigestCase{"autoCrop", [](BatchSettings& s) { s.autoCrop = true; }, true},
        DigestCase{"rgba", [](BatchSettings& s) { s.forceRGBA = true; }, true},
        DigestCase{"sharpen", [](BatchSettings& s) { s.sharpen = true; }, true},
        DigestCase{"blur", [](BatchSettings& s) { s.blur = true; }, true},
        DigestCase{"autoOrient", [](BatchSettings& s) { s.autoOrient = false; }, true},
        DigestCase{"colourManagement", [](BatchSettings& s) { s.colourManagement = false; }, true},
        DigestCase{"background", [](BatchSettings& s) { s.background = BackgroundColour{0, 0, 0}; }, true},
        DigestCase{"noBackground", [](BatchSettings& s) { s.background.reset(); }, true},
        DigestCase{"fast", [](BatchSettings& s) { s.fastJpeg = true; }, true},
        DigestCase{"script", [](BatchSettings& s) { s.scripts = {"missing.lua"}; }, true},
        DigestCase{"jobs", [](BatchSettings& s) { s.jobs = 8; }, false},
        DigestCase{"maxPixels", [](BatchSettings& s) { s.maxPixels = 1000; }, false},
        DigestCase{"placement",
                   [](BatchSettings& s) {
                       // Folder and template decide where an output goes and what it is called,
                       // not what is in it.
                       s.output.folder = "thumbs";
                       s.output.nameTemplate = "tn_%s";
                   },
                   false}),
    [](const ::testing::TestParamInfo<DigestCase>& param) { return std::string(param.param.label); });

TEST(SettingsDigestScriptTest, FollowsTheScriptsContents)
{
    TemporaryDirectory folder;
    BatchSettings settings;
    settings.scriptFolder = folder.Path().string();
    settings.scripts = {"tone.lua"};
    // The stream is a temporary that is closed at the end of the statement, so the text is on disk
    // before the digest reads it.
    std::ofstream(folder.File("tone.lua")) << "-- one\n";
    const std::string first = OutputSettingsDigest(settings);
    EXPECT_EQ(OutputSettingsDigest(settings), first);
    // Opening the file again empties it first. The new text is as long as the old one, so a digest
    // built from name and size alone would miss the change.
    std::ofstream(folder.File("tone.lua")) << "-- two\n";
    EXPECT_NE(OutputSettingsDigest(settings), first);
    // The name without ".lua" stands for the same script.
    settings.scripts = {"tone"};
    const BatchSettings named = settings;
    settings.scripts = {"tone", "tone"};
    // Listing a script twice must differ from listing it once, so the digest has to cover the
    // whole list and not just the distinct scripts in it.
    EXPECT_NE(OutputSettingsDigest(settings), OutputSettingsDigest(named));
}

} // namespace
