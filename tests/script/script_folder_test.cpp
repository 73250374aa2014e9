/*
 * Checks how the script folder is chosen, how a given script name becomes a file name, and how
 * problems compiling a Lua script are reported. The cases that need files build them in a
 * TemporaryDirectory, and those that pass relative paths first make a folder inside it the working
 * directory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "script/ScriptCheck.h"
#include "script/ScriptFolder.h"
#include "support/TestSupport.h"

namespace {

void WriteText(const std::filesystem::path& path, const std::string& text)
{
    WriteBytes(path.string(), std::vector<std::uint8_t>(text.begin(), text.end()));
}

TEST(ScriptFolderTest, WorkingFolderFirstThenTheInstalledExamples)
{
    TemporaryDirectory work;
    const std::filesystem::path program = work.Path() / "prefix" / "bin";
    std::filesystem::create_directories(program);
    std::filesystem::create_directory(work.Path() / "here");
    const ScopedWorkingDirectory inside(work.Path() / "here");

    // Nothing installed: "scripts", which lists nothing.
    EXPECT_EQ(FindScriptFolder(program), "scripts");
    // `program` is prefix/bin, so the installed examples are looked for in the share folder beside
    // bin.
    std::filesystem::create_directories(work.Path() / "prefix" / "share" / "plavenor" / "scripts");
    EXPECT_EQ(FindScriptFolder(program), (work.Path() / "prefix" / "share" / "plavenor" / "scripts").string());
    // Without a program folder the examples are not found, although they exist by now.
    EXPECT_EQ(FindScriptFolder({}), "scripts");
    // The path is relative, so this lands in "here". Both folders now exist and the working one
    // wins.
    std::filesystem::create_directory("scripts");
    EXPECT_EQ(FindScriptFolder(program), "scripts");
}

TEST(ScriptFolderTest, TheRunningProgramIsInItsFolder)
{
    const std::filesystem::path folder = RunningProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
    EXPECT_TRUE(folder.is_absolute()) << folder;
}

TEST(ScriptCheckTest, NamesWithAndWithoutLuaFindTheFile)
{
    TemporaryDirectory work;
    std::filesystem::create_directory(work.Path() / "tools");
    WriteText(work.Path() / "sepia.lua", "");
    WriteText(work.Path() / "plain", "");
    WriteText(work.Path() / "plain.lua", "");
    const std::string folder = work.Path().string();
    // An empty second value means nothing was found. "plain" exists with and without the extension
    // and the exact name wins; "tools" shows that a folder's name is returned too; "SEPIA" fails
    // on letter case.
    const std::pair<const char*, const char*> cases[] = {
        {"sepia", "sepia.lua"}, {"sepia.lua", "sepia.lua"}, {"plain", "plain"}, {"tools", "tools"},
        {"SEPIA", ""},          {"sepia.lua.lua", ""},      {"grey", ""},
    };
    for (const auto& [name, file] : cases)
        EXPECT_EQ(ResolveScriptName(folder, name), file) << name;
}

TEST(ScriptCheckTest, CompileProblemsAreLuasMessages)
{
    TemporaryDirectory work;
    const ScopedWorkingDirectory inside(work.Path());
    std::filesystem::create_directory("scripts");
    // Running this script would raise the error, so an empty problem shows it was compiled but not
    // run.
    WriteText("scripts/good.lua", "SetPixel(0, 0, 1) error('only when run')");
    WriteText("scripts/broken.lua", "SetPixel(0, 0,, 3)");
    EXPECT_EQ(ScriptCompileProblem("scripts/good.lua"), "");
    EXPECT_EQ(ScriptCompileProblem("scripts/broken.lua"), "scripts/broken.lua:1: unexpected symbol near ','");
    EXPECT_NE(ScriptCompileProblem("scripts/missing.lua"), "");
    EXPECT_NE(ScriptCompileProblem("scripts"), "");
}

} // namespace
