/*
 * Runs plavenor-batch --update as a child process on a small tree of BMP sources and checks, from
 * outputs, messages and exit codes, how its catalogue decides what is converted, skipped, kept,
 * pruned or refused. One fixture makes the sources, starts the program and lists what it left.
 * Most tests fill out/ with a first run, change a source, an output, a setting or the catalogue,
 * and compare what the next run did; several then run once more and expect nothing left to do.
 * Inode and time show that an output was left alone, bytes show which source it was made from. The
 * kill and two-runs tests also compare against a reference folder converted without --update.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "app/SqliteDatabase.h"
#include "support/CommandRunner.h"
#include "support/ImageFixtures.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

using Strings = std::vector<std::string>;
using Names = std::set<std::string>;

// A work folder with sources in/a.bmp, in/c.bmp and in/sub/b.bmp, converted
// by plavenor-batch -r into out/ as BMP files of the sources' own size, so
// that outputs are quick and tell their sources apart.
class BatchUpdateTest : public ::testing::Test {
public:
    // Starts each source at version 1, so that a test gets changed pixels by writing version 2.
    // The sub folder has to exist before "sub/b" is written into it.
    void SetUp() override
    {
        fs::create_directories(work.Path() / "in" / "sub");
        for (const char* name : {"a", "c", "sub/b"})
            WriteSource(name, 1);
    }

    // Writes in/NAME.bmp with pixels that depend on both name and version, while the picture stays
    // 12 x 9 with 3 channels. Rewriting a source therefore changes its content and its time but
    // not its dimensions, and outputs of two sources can be told apart by their bytes.
    void WriteSource(const std::string& name, std::uint32_t version)
    {
        // The hash is cut to 32 bits and the unsigned sum may wrap, which does no harm: version 2
        // only has to give another seed than version 1 of the same name.
        const std::uint32_t seed = static_cast<std::uint32_t>(std::hash<std::string>{}(name)) + version * 7919;
        // The writer never replaces a file.
        fs::remove(work.File("in/" + name + ".bmp"));
        ASSERT_TRUE(WriteBmpFile(work.File("in/" + name + ".bmp"), RandomImage(12, 9, 3, seed)));
    }

    // Runs in the work folder with relative paths, which is why the expected messages name
    // 'out/a.bmp' and not a full path. `extra` goes in before the source folder, so that added
    // options and their values precede the one input argument. Nothing is asserted here; callers
    // check the exit code themselves.
    CommandResult Run(const Strings& extra = {}, const std::string& into = "out") const
    {
        Strings arguments{"--update", "-r", "--format", "bmp", "--keep-size", "-o", into};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.push_back("in");
        return RunCommand(PLAVENOR_BATCH_PROGRAM, work.Path(), arguments);
    }

    // The files below `folder`, relative to it, leaving out the catalogue's folder.
    Names Files(const std::string& folder = "out") const
    {
        Names names;
        const fs::path root = work.Path() / folder;
        // A folder that was never made counts as empty; the iterator below would throw on it.
        if (!fs::exists(root))
            return names;
        // The iterator is written out because only the iterator itself, not the entry a range-for
        // gives, can be told to stay out of a folder.
        for (auto entry = fs::recursive_directory_iterator(root); entry != fs::recursive_directory_iterator();
             ++entry) {
            // Only this one folder is passed over. Any other hidden file is listed, so a leftover
            // temporary file makes an exact comparison with Files() fail.
            if (entry->path().filename() == ".plavenor") {
                entry.disable_recursion_pending();
                continue;
            }
            // Folders are left out and files keep their path below the root, so out/sub/b.bmp is
            // listed as sub/b.bmp.
            if (!entry->is_directory())
                names.insert(fs::relative(entry->path(), root).string());
        }
        return names;
    }

    std::string Out(const std::string& name) const { return work.File("out/" + name); }
    // Where a run with -o out keeps its catalogue unless --catalogue names another place.
    std::string Catalogue() const { return Out(".plavenor/catalogue.sqlite"); }

    // Public, like the helpers, because the changes in SecondRunCase are lambdas outside the class
    // that work on the fixture. Each test gets a fixture of its own and so a folder of its own.
    TemporaryDirectory work;
};

// Hidden entries below `folder` other than the catalogue's own folder: what
// a run leaves when it fails to clean up.
Names HiddenLeftovers(const fs::path& folder)
{
    Names found;
    // Unlike Files, this reports hidden folders as well as files, and throws if `folder` does not
    // exist.
    for (auto entry = fs::recursive_directory_iterator(folder); entry != fs::recursive_directory_iterator(); ++entry) {
        // Only the last part of the path is looked at: a file with a plain name inside a hidden
        // folder is not listed, but the folder is.
        const std::string name = entry->path().filename().string();
        if (name == ".plavenor")
            entry.disable_recursion_pending();
        else if (name.starts_with('.'))
            found.insert(fs::relative(entry->path(), folder).string());
    }
    return found;
}

// Tells whether a file was left alone: replacing it by a rename brings another inode, writing into
// it another time. Equal values mean neither happened.
struct Stat {
    ino_t inode = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const Stat&) const = default;
};

// Uses EXPECT because a function that returns a value cannot hold an ASSERT; a missing file is
// reported with its path and the test goes on.
Stat StatOf(const std::string& path)
{
    // The keyword struct is needed, since stat is also the name of the function called below.
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    // Seconds and nanoseconds are joined in 64 bits: 2 s and 5 ns give 2000000005. Whole seconds
    // would miss an output rewritten within the same second.
    return Stat{status.st_ino, status.st_mtim.tv_sec * 1'000'000'000LL + status.st_mtim.tv_nsec};
}

// What the second run finds, and what it must leave.
struct SecondRunCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* label;
    // Called between the first and the second run, once the stamps and bytes of the first outputs
    // are recorded.
    std::function<void(BatchUpdateTest&)> change;
    // Added to the second and third runs, not to the first.
    Strings arguments;
    // All files expected below out/ after the second run, and again after the third.
    Names outputs;
    // Text to be found in the second run's standard output, so a leading part of the summary is
    // enough.
    const char* summary;
    // Part of standard error; empty for none at all.
    const char* errors;
    // Outputs of the first run left as they were (same inode and time).
    Names untouched;
    // Outputs of the first run made again in place, with other bytes.
    Names remade = {};
};
// Lets gtest print the label instead of the struct's raw bytes. It is found through the type's
// namespace and must stay beside it.
void PrintTo(const SecondRunCase& c, std::ostream* out) { *out << c.label; }

class SecondRunTest : public BatchUpdateTest, public ::testing::WithParamInterface<SecondRunCase> {};

// What a first run makes of the three sources: the folder structure of in/ is mirrored below out/.
const Names kOutputs{"a.bmp", "c.bmp", "sub/b.bmp"};

TEST_P(SecondRunTest, DoesWhatTheCatalogueCalls)
{
    const SecondRunCase& testCase = GetParam();
    const CommandResult first = Run();
    // These are ASSERTs because everything below compares with the first run's outputs and means
    // nothing without them.
    ASSERT_EQ(first.exitCode, 0) << first.errors;
    ASSERT_EQ(Files(), kOutputs);
    std::map<std::string, Stat> before;
    std::map<std::string, std::vector<std::uint8_t>> bytesBefore;
    // Both stamp and bytes are kept: an equal stamp proves an output untouched, while changed
    // bytes prove it made from the new source and not merely written again.
    for (const std::string& name : kOutputs) {
        before[name] = StatOf(Out(name));
        bytesBefore[name] = ReadBytes(Out(name));
    }

    testCase.change(*this);
    const CommandResult second = Run(testCase.arguments);
    // The cases that expect a warning also end with 0: keeping a file that was changed by hand is
    // no failure.
    EXPECT_EQ(second.exitCode, 0) << second.errors;
    EXPECT_EQ(Files(), testCase.outputs);
    EXPECT_NE(second.output.find(testCase.summary), std::string::npos) << second.output;
    // The empty text needs its own check, because find("") succeeds in any string and would let
    // unexpected messages pass.
    if (*testCase.errors == '\0')
        EXPECT_EQ(second.errors, "");
    else
        EXPECT_NE(second.errors.find(testCase.errors), std::string::npos) << second.errors;

    // An output may be in neither list. In outputGoneMadeAgain, sub/b.bmp is a new file with the
    // same bytes as before, so only its presence is checked.
    for (const std::string& name : testCase.untouched)
        EXPECT_EQ(StatOf(Out(name)), before[name]) << name;
    for (const std::string& name : testCase.remade)
        EXPECT_NE(ReadBytes(Out(name)), bytesBefore[name]) << name;

    // Each run leaves the catalogue in step: a third finds everything up to date.
    const CommandResult third = Run(testCase.arguments);
    // The summary counts sources, not files in out/: with other settings out/ holds six files and
    // this still says 3.
    EXPECT_NE(third.output.find("Converted 0 of 3 files"), std::string::npos) << third.output;
    EXPECT_NE(third.output.find("(3 up to date)"), std::string::npos) << third.output;
    EXPECT_EQ(Files(), testCase.outputs);
}

// The values stand in the order of the fields of SecondRunCase; where the last one is left out,
// `remade` is empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, SecondRunTest,
    ::testing::Values(
        SecondRunCase{"nothingChanged", [](BatchUpdateTest&) {}, {}, kOutputs, "Converted 0 of 3", "", kOutputs},
        // Size and time say the source is as it was: it is never read, so
        // even bytes that are no picture go unnoticed.
        SecondRunCase{"sourceNotReadWhileItsStampIsKept",
                      [](BatchUpdateTest& test) {
                          const std::string source = test.work.File("in/c.bmp");
                          // Taken before the write, which sets a new time, and put back after it.
                          const fs::file_time_type time = fs::last_write_time(source);
                          // Zeros of the old length keep the size as it was but are no BMP file,
                          // so reading the source would bring an error, and this case expects
                          // none.
                          WriteBytes(source, std::vector<std::uint8_t>(ReadBytes(source).size(), 0));
                          fs::last_write_time(source, time);
                      },
                      {}, kOutputs, "Converted 0 of 3", "", kOutputs},
        SecondRunCase{"touchedSourceMadeAgainInPlace",
                      [](BatchUpdateTest& test) { test.WriteSource("a", 2); }, {}, kOutputs, "Converted 1 of 3", "",
                      Names{"c.bmp", "sub/b.bmp"}, Names{"a.bmp"}},
        SecondRunCase{"outputGoneMadeAgain",
                      [](BatchUpdateTest& test) { fs::remove(test.Out("sub/b.bmp")); }, {}, kOutputs,
                      "Converted 1 of 3", "", Names{"a.bmp", "c.bmp"}},
        SecondRunCase{"otherSettingsAnotherOutput", [](BatchUpdateTest&) {}, {"--background", "000000"},
                      Names{"a.bmp", "a copy.bmp", "c.bmp", "c copy.bmp", "sub/b.bmp", "sub/b copy.bmp"},
                      "Converted 3 of 3", "", kOutputs},
        SecondRunCase{"foreignFileAtTheNameKept",
                      [](BatchUpdateTest& test) {
                          // Removed first, so that the foreign file is a new one and not the old
                          // output written over.
                          fs::remove(test.Out("a.bmp"));
                          WriteBytes(test.Out("a.bmp"), {'m', 'i', 'n', 'e'});
                          // The changed source calls for a new a.bmp, but that name now holds
                          // bytes the program did not write, so the output goes to 'a copy.bmp'.
                          test.WriteSource("a", 2);
                      },
                      {}, Names{"a.bmp", "a copy.bmp", "c.bmp", "sub/b.bmp"}, "Converted 1 of 3",
                      "in/a.bmp: warning: kept 'out/a.bmp', changed since it was made; the new output is 'out/a "
                      "copy.bmp'",
                      Names{"c.bmp", "sub/b.bmp"}},
        SecondRunCase{"handEditedOutputKept",
                      [](BatchUpdateTest& test) {
                          std::vector<std::uint8_t> bytes = ReadBytes(test.Out("c.bmp"));
                          // Inverts the last byte, 0x0f becoming 0xf0 for example, so the content
                          // surely differs while the size stays. The source is not touched here:
                          // the edited output alone makes the run convert c again.
                          bytes.back() ^= 0xff;
                          WriteBytes(test.Out("c.bmp"), bytes);
                      },
                      {}, Names{"a.bmp", "c.bmp", "c copy.bmp", "sub/b.bmp"}, "Converted 1 of 3",
                      "kept 'out/c.bmp', changed since it was made; the new output is 'out/c copy.bmp'",
                      Names{"a.bmp", "sub/b.bmp"}}),
    [](const ::testing::TestParamInfo<SecondRunCase>& param) { return std::string(param.param.label); });

TEST_F(BatchUpdateTest, WithoutUpdateNoCatalogueIsReadOrWritten)
{
    ASSERT_EQ(Run().exitCode, 0);
    // The same settings as Run, only without --update. Had the catalogue been read, all three
    // would be up to date; instead every name is found taken and copies are made.
    const CommandResult plain =
        RunCommand(PLAVENOR_BATCH_PROGRAM, work.Path(),
                   {"-q", "-r", "--format", "bmp", "--keep-size", "-o", "out", "in"});
    EXPECT_EQ(plain.exitCode, 0) << plain.errors;
    EXPECT_EQ(Files(), (Names{"a.bmp", "a copy.bmp", "c.bmp", "c copy.bmp", "sub/b.bmp", "sub/b copy.bmp"}));
    // out/ already holds a catalogue from the first run, so only a fresh folder can show that a
    // plain run writes none.
    const CommandResult elsewhere =
        RunCommand(PLAVENOR_BATCH_PROGRAM, work.Path(), {"-q", "-r", "--format", "bmp", "-o", "plain", "in"});
    EXPECT_EQ(elsewhere.exitCode, 0) << elsewhere.errors;
    EXPECT_FALSE(fs::exists(work.Path() / "plain" / ".plavenor"));
}

TEST_F(BatchUpdateTest, PruneRemovesOutputsOfSourcesGoneAndKeepsChangedOnes)
{
    // The three sources now go three ways: a stays, sub/b goes with its output untouched, and c
    // goes while its output has been edited.
    ASSERT_EQ(Run().exitCode, 0);
    fs::remove_all(work.Path() / "in" / "sub");
    fs::remove(work.Path() / "in" / "c.bmp");
    WriteBytes(Out("c.bmp"), {'e', 'd', 'i', 't'});

    const CommandResult pruned = Run({"--prune"});
    EXPECT_EQ(pruned.exitCode, 0) << pruned.errors;
    EXPECT_EQ(Files(), (Names{"a.bmp", "c.bmp"}));
    EXPECT_FALSE(fs::exists(Out("sub"))) << "the mirrored folder left empty goes too";
    EXPECT_NE(pruned.errors.find("warning: kept 'out/c.bmp', changed since it was made"), std::string::npos)
        << pruned.errors;
    // The one up to date is a and the one removed is sub/b; the kept c.bmp is in neither count.
    EXPECT_NE(pruned.output.find("(1 up to date, 1 removed)"), std::string::npos) << pruned.output;

    // Both rows are gone: nothing more to say.
    const CommandResult again = Run({"--prune"});
    // The warning about c.bmp comes once only: the second prune neither mentions the file nor
    // removes it.
    EXPECT_EQ(again.errors, "");
    EXPECT_NE(again.output.find("(1 up to date, 0 removed)"), std::string::npos) << again.output;
    EXPECT_EQ(ReadBytes(Out("c.bmp")), (std::vector<std::uint8_t>{'e', 'd', 'i', 't'}));
}

// Every entry below `folder` with its size, time and bytes.
std::map<std::string, std::pair<Stat, std::vector<std::uint8_t>>> Snapshot(const fs::path& folder)
{
    std::map<std::string, std::pair<Stat, std::vector<std::uint8_t>>> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        // Folders get an empty stamp and no bytes, so only their presence is compared. Nothing is
        // skipped, so the catalogue's own files are part of the snapshot.
        const bool file = entry.is_regular_file();
        entries[entry.path().string()] = {file ? StatOf(entry.path().string()) : Stat{},
                                          file ? ReadBytes(entry.path().string()) : std::vector<std::uint8_t>{}};
    }
    return entries;
}

TEST_F(BatchUpdateTest, DryRunPrintsEachStepAndWritesNothing)
{
    // Nothing made yet: not even the output folder appears.
    const CommandResult fresh = Run({"--dry-run"});
    EXPECT_EQ(fresh.exitCode, 0) << fresh.errors;
    // Compared as a whole, which also fixes the order of the steps and rules out a summary line.
    EXPECT_EQ(fresh.output, "make out/a.bmp from in/a.bmp\nmake out/c.bmp from in/c.bmp\n"
                            "make out/sub/b.bmp from in/sub/b.bmp\n");
    EXPECT_FALSE(fs::exists(work.Path() / "out"));

    ASSERT_EQ(Run().exitCode, 0);
    // Sets up one source for each kind of step: a is replaced, c is skipped, sub/b has its output
    // removed, and d is made under another name.
    WriteSource("a", 2);
    fs::remove_all(work.Path() / "in" / "sub");
    WriteSource("d", 1);
    // A file the catalogue knows nothing of takes the name d.bmp, so the step printed is for 'd
    // copy.bmp'.
    WriteBytes(Out("d.bmp"), {'x'});
    const auto before = Snapshot(work.Path() / "out");
    const CommandResult dry = Run({"--dry-run", "--prune"});
    EXPECT_EQ(dry.exitCode, 0) << dry.errors;
    // The source that is gone is printed with its full, resolved path. canonical fails on a path
    // that does not exist, so it is applied to in/, which is still there, and the rest is added as
    // text.
    EXPECT_EQ(dry.output, "replace out/a.bmp from in/a.bmp\nskip in/c.bmp (up to date: out/c.bmp)\n"
                          "make out/d copy.bmp from in/d.bmp\nremove out/sub/b.bmp (source " +
                              fs::canonical(work.Path() / "in").string() + "/sub/b.bmp is gone)\n");
    // Covers the catalogue as well as the pictures, since Snapshot leaves nothing out.
    EXPECT_EQ(Snapshot(work.Path() / "out"), before);
}

struct RefusedCatalogueCase {
    const char* label;
    // Has to create the catalogue file at `path`; the folder around it is already there.
    std::function<void(const std::string& path)> make;
    // Text expected in standard error after the common beginning of the message.
    const char* reason;
};
void PrintTo(const RefusedCatalogueCase& c, std::ostream* out) { *out << c.label; }

class RefusedCatalogueTest : public BatchUpdateTest, public ::testing::WithParamInterface<RefusedCatalogueCase> {};

TEST_P(RefusedCatalogueTest, IsLeftAsItIsAndNothingIsConverted)
{
    // Made here because SQLite creates a missing database file but not a missing folder.
    fs::create_directories(work.Path() / "out" / ".plavenor");
    GetParam().make(Catalogue());
    // Read after `make` has returned, when its local database object is already destroyed, so
    // these are the final bytes of the file.
    const std::vector<std::uint8_t> bytes = ReadBytes(Catalogue());

    const CommandResult refused = Run();
    // The run is refused as a whole with 2, before any source is converted.
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.errors.find("plavenor-batch: cannot use the catalogue '"), std::string::npos) << refused.errors;
    EXPECT_NE(refused.errors.find(GetParam().reason), std::string::npos) << refused.errors;
    EXPECT_EQ(ReadBytes(Catalogue()), bytes);
    // out/ exists, but Files passes over the catalogue's folder, so an empty set means that no
    // output was made.
    EXPECT_EQ(Files(), Names{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedCatalogueTest,
    ::testing::Values(RefusedCatalogueCase{"damaged",
                                           [](const std::string& path) {
                                               WriteBytes(path, SeededBytes(8192, 3));
                                           },
                                           "it is damaged"},
                      RefusedCatalogueCase{"newerVersion",
                                           [](const std::string& path) {
                                               SqliteDatabase database(path,
                                                                       SqliteDatabase::Access::ReadWriteCreate);
                                               // With application_id set, the file is taken for a
                                               // catalogue and refused only for its version 7,
                                               // which the message repeats.
                                               database.Execute("PRAGMA application_id=1349285443; "
                                                                "PRAGMA user_version=7; CREATE TABLE later (x)");
                                           },
                                           "written by a newer version of Plavenor (catalogue version 7"},
                      RefusedCatalogueCase{"otherDatabase",
                                           [](const std::string& path) {
                                               SqliteDatabase database(path,
                                                                       SqliteDatabase::Access::ReadWriteCreate);
                                               database.Execute("CREATE TABLE notes (x)");
                                           },
                                           "it is not a Plavenor catalogue"}),
    [](const ::testing::TestParamInfo<RefusedCatalogueCase>& param) { return std::string(param.param.label); });

TEST_F(BatchUpdateTest, ScriptContentsAreSettingsAndNumberedSavesKeepTheirNames)
{
    fs::create_directory(work.Path() / "scripts");
    // The stream is a temporary destroyed at the end of the statement, so the text is flushed and
    // the file closed before the next run reads it. An earlier script is overwritten.
    const auto writeScript = [this](const std::string& text) {
        std::ofstream(work.File("scripts/mark.lua")) << text;
    };
    writeScript("SetProgress(50)\n");
    ASSERT_EQ(Run({"--script", "mark"}).exitCode, 0);
    EXPECT_EQ(Files(), kOutputs);
    const CommandResult same = Run({"--script", "mark"});
    EXPECT_NE(same.output.find("Converted 0 of 3 files"), std::string::npos) << same.output;

    // Edited, the script is other settings: other outputs.
    writeScript("SetProgress(60)\n");
    // The two scripts are equally long, so the size of the file could not give the edit away.
    const CommandResult edited = Run({"--script", "mark"});
    EXPECT_NE(edited.output.find("Converted 3 of 3 files"), std::string::npos) << edited.output;
    EXPECT_EQ(Files(), (Names{"a.bmp", "a copy.bmp", "c.bmp", "c copy.bmp", "sub/b.bmp", "sub/b copy.bmp"}));

    // A script's numbered files are named after the output, never after a
    // temporary file.
    writeScript("Save()\n");
    // The source's name takes the place of %s, so a gives s_a.bmp, and the script's Save() puts
    // "0001 - " in front of that.
    const CommandResult saved = Run({"--script", "mark", "--name", "s_%s"});
    EXPECT_EQ(saved.exitCode, 0) << saved.errors;
    // Looks for these names only, since the outputs of the earlier runs are still in out/.
    for (const char* name : {"0001 - s_a.bmp", "0001 - s_c.bmp", "sub/0001 - s_b.bmp"})
        EXPECT_TRUE(Files().contains(name)) << name;
    EXPECT_EQ(HiddenLeftovers(work.Path() / "out"), Names{});
}

TEST_F(BatchUpdateTest, CatalogueElsewhereKeepsTheOutputFolderClean)
{
    const std::string catalogue = work.File("local/c.sqlite");
    ASSERT_EQ(Run({"--catalogue", catalogue}).exitCode, 0);
    EXPECT_TRUE(fs::exists(catalogue));
    EXPECT_FALSE(fs::exists(Out(".plavenor")));
    // out/ has no catalogue, so these three can be known as up to date only from the file named
    // here.
    const CommandResult second = Run({"--catalogue", catalogue});
    EXPECT_NE(second.output.find("(3 up to date)"), std::string::npos) << second.output;
}

// A run killed the `pass`th time it reaches the named point of putting an
// output in place (app/KillPoint.h).
struct KillCase {
    // The part before the colon in PLAVENOR_KILL_AT.
    const char* point;
    // Counted from 1: "intent" with 4 lets three outputs go past that point and kills the run at
    // the fourth.
    int pass;
    // Killed in the first run into an empty folder, or in a second one
    // that makes one output again in place, one whose output is gone and
    // one of a new source.
    bool firstRun;
};
void PrintTo(const KillCase& c, std::ostream* out) { *out << c.point << c.pass << (c.firstRun ? "first" : "second"); }

class KilledRunTest : public BatchUpdateTest, public ::testing::WithParamInterface<KillCase> {};

TEST_P(KilledRunTest, NextRunEndsWithOneOutputPerSourceAndNothingElse)
{
    const KillCase& testCase = GetParam();
    // Before a second run, out/ is filled, then a gets new pixels and the output of sub/b is taken
    // away.
    if (!testCase.firstRun) {
        ASSERT_EQ(Run().exitCode, 0);
        WriteSource("a", 2);
        fs::remove(Out("sub/b.bmp"));
    }
    // Added in both kinds of case, so a first run has four sources and a second run meets one it
    // has not seen.
    WriteSource("d", 1);

    const std::string killAt = std::string(testCase.point) + ":" + std::to_string(testCase.pass);
    // Set in this process, from which the child inherits it. It is unset before the ASSERT below,
    // which could otherwise leave the test with the variable still set and kill later runs.
    setenv("PLAVENOR_KILL_AT", killAt.c_str(), 1);
    const CommandResult killed = Run({"--jobs", "2"});
    unsetenv("PLAVENOR_KILL_AT");
    // 128 + 9 = 137, the shell's way of reporting death by SIGKILL. It proves that the point was
    // reached; a run that never got there would end normally and the test would show nothing.
    ASSERT_EQ(killed.exitCode, 128 + SIGKILL) << killed.errors;

    const CommandResult next = Run();
    EXPECT_EQ(next.exitCode, 0) << next.errors;
    // Recovery has to be silent. A warning about a kept file would mean that the run took its
    // predecessor's output for somebody else's.
    EXPECT_EQ(next.errors, "");
    const Names expected{"a.bmp", "c.bmp", "d.bmp", "sub/b.bmp"};
    EXPECT_EQ(Files(), expected);
    EXPECT_EQ(HiddenLeftovers(work.Path() / "out"), Names{});

    // Each output is the one of its source as it is now.
    const CommandResult reference = RunCommand(PLAVENOR_BATCH_PROGRAM, work.Path(),
                                               {"-q", "-r", "--format", "bmp", "--keep-size", "-o", "ref", "in"});
    ASSERT_EQ(reference.exitCode, 0);
    // The reference run starts from an empty folder without a catalogue, so its files surely come
    // from the present sources. An old a.bmp left in place would differ here.
    for (const std::string& name : expected)
        EXPECT_EQ(ReadBytes(Out(name)), ReadBytes(work.File("ref/" + name))) << name;

    const CommandResult settled = Run();
    EXPECT_NE(settled.output.find("Converted 0 of 4 files"), std::string::npos) << settled.output;
    EXPECT_NE(settled.output.find("(4 up to date)"), std::string::npos) << settled.output;
}

// The second run commits a.bmp over its old output, then d.bmp and
// sub/b.bmp under new names; a first run commits all four under new names.
INSTANTIATE_TEST_SUITE_P(
    Points, KilledRunTest,
    ::testing::Values(KillCase{"converted", 1, true}, KillCase{"converted", 3, true}, KillCase{"intent", 1, true},
                      KillCase{"intent", 4, true}, KillCase{"moved", 2, true}, KillCase{"confirmed", 1, true},
                      KillCase{"confirmed", 4, true}, KillCase{"converted", 1, false}, KillCase{"intent", 1, false},
                      KillCase{"exchanged", 1, false}, KillCase{"moved", 1, false}, KillCase{"confirmed", 1, false},
                      KillCase{"intent", 2, false}, KillCase{"moved", 2, false}, KillCase{"confirmed", 3, false},
                      KillCase{"converted", 3, false}),
    [](const ::testing::TestParamInfo<KillCase>& param) {
        // Gives names such as intent1InFirstRun; the ending is needed because some points and
        // passes occur in both kinds of run and gtest wants unique names.
        return std::string(param.param.point) + std::to_string(param.param.pass) +
               (param.param.firstRun ? "InFirstRun" : "InSecondRun");
    });

TEST_F(BatchUpdateTest, TwoRunsAtOnceEndWithOneOutputPerSource)
{
    Names expected{"a.bmp", "c.bmp", "sub/b.bmp"};
    // Brings the sources to 27, which gives the two runs more occasions to meet over the same
    // output.
    for (int i = 0; i < 24; ++i) {
        WriteSource("s" + std::to_string(i), 1);
        expected.insert("s" + std::to_string(i) + ".bmp");
    }
    const auto runTwoAtOnce = [&] {
        const Strings common{"--update", "-q", "-r", "--format", "bmp", "--keep-size", "-o", "out"};
        Strings oneJob = common;
        oneJob.insert(oneJob.end(), {"--jobs", "1", "in"});
        Strings twoJobs = common;
        twoJobs.insert(twoJobs.end(), {"--jobs", "2", "in"});
        // Both are created before either is waited for; waiting for the first before creating the
        // second would run them one after the other.
        RunningCommand first(PLAVENOR_BATCH_PROGRAM, work.Path(), oneJob);
        RunningCommand second(PLAVENOR_BATCH_PROGRAM, work.Path(), twoJobs);
        const CommandResult firstResult = first.Wait();
        const CommandResult secondResult = second.Wait();
        EXPECT_EQ(firstResult.exitCode, 0) << firstResult.errors;
        EXPECT_EQ(secondResult.exitCode, 0) << secondResult.errors;
        // An exact set, so a second output such as 'a copy.bmp', made because the other run had
        // already taken the name, would fail.
        EXPECT_EQ(Files(), expected);
        EXPECT_EQ(HiddenLeftovers(work.Path() / "out"), Names{});
    };
    runTwoAtOnce();
    // Every source changed: both runs make each output again, in place.
    for (int i = 0; i < 24; ++i)
        WriteSource("s" + std::to_string(i), 2);
    runTwoAtOnce();

    // 24 numbered sources and the three of SetUp make 27; none may be left to convert, whichever
    // run recorded it.
    const CommandResult settled = Run();
    EXPECT_NE(settled.output.find("Converted 0 of 27 files"), std::string::npos) << settled.output;
    const CommandResult reference = RunCommand(PLAVENOR_BATCH_PROGRAM, work.Path(),
                                               {"-q", "-r", "--format", "bmp", "--keep-size", "-o", "ref", "in"});
    ASSERT_EQ(reference.exitCode, 0);
    for (const std::string& name : expected)
        EXPECT_EQ(ReadBytes(Out(name)), ReadBytes(work.File("ref/" + name))) << name;
}

} // namespace
