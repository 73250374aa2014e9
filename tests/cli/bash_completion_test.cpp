/*
 * Runs the packaged completion in a real bash and checks its offers against fixed lists and the
 * command line parser. Completions() builds a bash program from a list of words, runs it in a
 * chosen folder and returns the lines of COMPREPLY as a set, so order and repeats do not matter.
 * The script names depend on that folder, which is why the second test builds a scripts folder
 * first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/BatchOptions.h"
#include "support/CommandRunner.h"
#include "support/TestSupport.h"

namespace {

using Strings = std::vector<std::string>;

// What the packaged completion offers for `words` (the last is the word
// being completed, split at '=' as bash does), run in `directory` against
// the built program.
std::set<std::string> Completions(const std::filesystem::path& directory, const Strings& words)
{
    // Each word is put between single quotes, so a word must not hold a single quote itself.
    std::string line = "source '" + TestDataPath("../../packaging/plavenor-batch.bash-completion") + "'; COMP_WORDS=(";
    for (const std::string& word : words)
        line += " '" + word + "'";
    // Bash calls a completion function with the command, the current word and the word before it.
    // For {plavenor-batch, --format, =, t} the index is 3 and the words are 't' and '='. `words`
    // needs at least two entries, or size() - 2 wraps round.
    line += "); COMP_CWORD=" + std::to_string(words.size() - 1) + "; _plavenor_batch '" + PLAVENOR_BATCH_PROGRAM +
            "' '" + words.back() + "' '" + words[words.size() - 2] + "'; printf '%s\\n' \"${COMPREPLY[@]}\"";
    const CommandResult result = RunCommand("/bin/bash", directory, {"-c", line});
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    std::set<std::string> offered;
    std::istringstream lines(result.output);
    // With an empty COMPREPLY printf still prints one blank line, which is not an offer.
    for (std::string word; std::getline(lines, word);)
        if (!word.empty())
            offered.insert(word);
    return offered;
}

TEST(BashCompletionTest, OffersEveryFormatAndOption)
{
    TemporaryDirectory work;
    using Set = std::set<std::string>;
    EXPECT_EQ(Completions(work.Path(), {"plavenor-batch", "--format", ""}),
              (Set{"avif", "bmp", "jpeg", "jpg", "png", "tga", "tif", "tiff", "webp"}));
    EXPECT_EQ(Completions(work.Path(), {"plavenor-batch", "--format", "=", "t"}), (Set{"tga", "tif", "tiff"}));
    EXPECT_EQ(Completions(work.Path(), {"plavenor-batch", "--background", "n"}), Set{"none"});
    EXPECT_EQ(Completions(work.Path(), {"plavenor-batch", "--resampler", ""}), (Set{"classic", "default"}));
    EXPECT_EQ(Completions(work.Path(), {"plavenor-batch", "--crop-anchor", ""}),
              (Set{"attention", "centre", "entropy"}));
    EXPECT_EQ(Completions(work.Path(), {"plavenor-batch", "--keep", "i"}), (Set{"icc", "iptc"}));

    // Every option is offered, and everything offered is an option.
    const Set options = Completions(work.Path(), {"plavenor-batch", "-"});
    for (const char* option : {"-r", "--recursive", "--files-from", "-0", "--null", "--shard", "-o", "--output-dir",
                               "--name", "--format", "--quality", "--lossless", "--rgba", "--manifest", "--gallery", "--fit", "--stretch",
                               "--auto-width", "--auto-height", "--keep-size", "--fill", "--crop-anchor", "--width", "--height", "--auto-crop", "--shrink-only", "--resampler",
                               "--no-auto-orient", "--no-colour-management", "--no-color-management", "--keep", "--background",
                               "--sharpen", "--blur", "--script", "--list-scripts", "--jobs", "--fast", "--max-pixels",
                               "-C", "-q", "--quiet", "-v", "--verbose", "-h", "--help", "--version", "--update",
                               "--prune", "--dry-run", "--catalogue"})
        EXPECT_TRUE(options.contains(option)) << option;
    for (const std::string& option : options) {
        // The 'x' and the file give an option that takes a value something to take. Other errors,
        // such as a bad value, are let through: the check is just that the parser knows the name.
        const std::string error = ParseBatchCommandLine({option, "x", "a.bmp"}).error;
        EXPECT_EQ(error.find("unknown option"), std::string::npos) << error;
    }
}

TEST(BashCompletionTest, OffersTheScriptsOfTheFolderThatDashCNames)
{
    TemporaryDirectory work;
    std::filesystem::create_directories(work.Path() / "there" / "scripts" / "tools");
    for (const char* name : {"sepia.lua", "invert.lua", "notes.txt"})
        WriteBytes(work.File(std::string("there/scripts/") + name), {});
    using Set = std::set<std::string>;
    // A subfolder is offered beside the scripts, while notes.txt is left out.
    EXPECT_EQ(Completions(work.Path(), {"plavenor-batch", "-C", "there", "--script", ""}),
              (Set{"invert.lua", "sepia.lua", "tools"}));
    EXPECT_EQ(Completions(work.Path(), {"plavenor-batch", "-Cthere", "--script", "s"}), Set{"sepia.lua"});
    EXPECT_EQ(Completions(work.Path() / "there", {"plavenor-batch", "--script", "=", "i"}), Set{"invert.lua"});
}

} // namespace
