/*
 * Checks the wrapper around a Lua state: loading script files, calling chunks and named globals,
 * registering C functions and turning errors into text. LoadScript pushes the loaded chunk, and
 * CallFunction with a null name runs the chunk on top of the stack. A success leaves the requested
 * results there and a failure leaves an error value, which TopMessage reads. Where a test needs
 * the old stack level again, it records the top first and puts it back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "script/Lua.h"
#include "support/TestSupport.h"

namespace {

void WriteText(const std::string& path, const std::string& text)
{
    WriteBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// The return value is the number of results Lua takes from the stack, not the result itself.
int Twice(lua_State* state)
{
    lua_pushinteger(state, 2 * lua_tointeger(state, 1));
    return 1;
}

class LuaTest : public testing::Test {
protected:
    // Writes a script file into the test's directory and returns its path.
    std::string Script(const std::string& name, const std::string& text)
    {
        const std::string path = directory.File(name);
        WriteText(path, text);
        return path;
    }

    TemporaryDirectory directory;
    CLua lua;
};

// Loads and runs the file, expecting success, and returns the integer it returns.
lua_Integer RunForInteger(CLua& lua, const std::string& path)
{
    // EXPECT is used since ASSERT cannot appear in a function that returns a value. The top is
    // recorded before the chunk is pushed, so putting it back drops the result, or the error
    // messages after a failure.
    const int top = lua.GetStackTop();
    EXPECT_TRUE(lua.LoadScript(path.c_str())) << lua.TopMessage();
    EXPECT_TRUE(lua.CallFunction(nullptr, {}, 1)) << lua.TopMessage();
    const lua_Integer result = lua_tointeger(lua.GetState(), -1);
    lua.SetStackTop(top);
    return result;
}

TEST_F(LuaTest, RegisteredFunctionIsCallableAndComesBackAfterReplacement)
{
    // The script still returns 42 because it calls the function before it overwrites the global
    // with 5.
    const std::string path = Script("call.lua", "local result = Twice(21)\nTwice = 5\nreturn result\n");
    lua.RegisterFunction("Twice", Twice);
    EXPECT_EQ(RunForInteger(lua, path), 42);
    // The script replaced the global; registering again restores it.
    lua.RegisterFunction("Twice", Twice);
    EXPECT_EQ(RunForInteger(lua, path), 42);
}

TEST_F(LuaTest, StandardLibrariesAreOpen)
{
    // ipairs stops at the first nil, so a missing library also hides those after it: without debug
    // the count would be 5.
    const std::string path = Script("libs.lua", "local n = 0\n"
                    "for _, lib in ipairs({string, table, math, io, os, debug, package}) do\n"
                    "  if type(lib) == 'table' then n = n + 1 end\n"
                    "end\n"
                    "return n\n");
    EXPECT_EQ(RunForInteger(lua, path), 7);
}

TEST_F(LuaTest, LoadFailuresLeaveAMessageNamingTheFile)
{
    Script("syntax.lua", "x = = 1\n");
    Script("late.lua", "x = 1\ny = 2\nif then\n");
    // A folder can often be opened like a file and fails only when it is read, so it needs its own
    // case.
    std::filesystem::create_directory(directory.File("folder.lua"));

    struct Case {
        std::string path;
        std::string expectedMessage;
    };
    const std::vector<Case> cases{
        {directory.File("syntax.lua"), directory.File("syntax.lua") + ":1:"},
        {directory.File("late.lua"), directory.File("late.lua") + ":3:"},
        {directory.File("missing.lua"), "cannot read " + directory.File("missing.lua")},
        {directory.File("folder.lua"), "cannot read " + directory.File("folder.lua")},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.path);
        const int top = lua.GetStackTop();
        EXPECT_FALSE(lua.LoadScript(test.path.c_str()));
        EXPECT_EQ(lua.GetStackTop(), top + 1);
        EXPECT_NE(lua.TopMessage().find(test.expectedMessage), std::string::npos) << lua.TopMessage();
        lua.SetStackTop(top);
    }
    EXPECT_FALSE(lua.LoadScript(nullptr));
}

TEST_F(LuaTest, EmptyScriptLoadsAndRuns)
{
    const std::string path = Script("empty.lua", "");
    ASSERT_TRUE(lua.LoadScript(path.c_str()));
    EXPECT_TRUE(lua.CallFunction(nullptr, {}, 0));
}

// The unset global counts as 0, so the runs return 1, 2 and 3; a second state starts again at 1.
TEST_F(LuaTest, GlobalsLastForTheLifeOfTheState)
{
    const std::string path = Script("count.lua", "runs = (runs or 0) + 1\nreturn runs\n");
    for (lua_Integer expected : {1, 2, 3})
        EXPECT_EQ(RunForInteger(lua, path), expected);
    CLua fresh;
    EXPECT_EQ(RunForInteger(fresh, path), 1);
}

TEST_F(LuaTest, RuntimeErrorKeepsEarlierEffectsAndReportsTheLine)
{
    const std::string path = Script("fails.lua", "before = 1\nerror('boom')\nafter = 1\n");
    ASSERT_TRUE(lua.LoadScript(path.c_str()));
    EXPECT_FALSE(lua.CallFunction(nullptr, {}, 0));
    // Lua puts the chunk's name and line in front of a string error, and the chunk is named by its
    // path.
    EXPECT_EQ(lua.TopMessage(), path + ":2: boom");

    lua_State* state = lua.GetState();
    lua_getglobal(state, "before");
    EXPECT_EQ(lua_tointeger(state, -1), 1);
    lua_getglobal(state, "after");
    EXPECT_TRUE(lua_isnil(state, -1));
}

TEST_F(LuaTest, MessagesOfErrorValuesThatAreNotStrings)
{
    struct Case {
        std::string script;
        std::string expectedMessage;
    };
    const std::vector<Case> cases{
        {"error({})", "(error object is a table value)"},
        {"error(12, 0)", "12"},
        {"error(nil)", "(error object is a nil value)"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.script);
        const std::string path = Script("error.lua", test.script);
        ASSERT_TRUE(lua.LoadScript(path.c_str()));
        EXPECT_FALSE(lua.CallFunction(nullptr, {}, 0));
        // lua_tolstring converts a number on the stack to a string in place, so the type is noted
        // before the message is read.
        const int type = lua_type(lua.GetState(), -1);
        EXPECT_EQ(lua.TopMessage(), test.expectedMessage);
        // Reading the message does not change the value left on the stack.
        EXPECT_EQ(lua_type(lua.GetState(), -1), type);
    }
}

TEST_F(LuaTest, CallFunctionPassesTaggedArgumentsToANamedGlobal)
{
    const std::string path = Script("define.lua", "function Describe(a, b, c)\n"
                    "  return a + 1, b * 2, c .. '!', math.type == nil and type(a) or 'x'\n"
                    "end\n");
    // Running the chunk once defines the global; only then can it be called by name.
    ASSERT_TRUE(lua.LoadScript(path.c_str()));
    ASSERT_TRUE(lua.CallFunction(nullptr, {}, 0));

    const std::vector<LuaArgument> arguments{std::int32_t{41}, 1.25f, "text"};
    const int top = lua.GetStackTop();
    ASSERT_TRUE(lua.CallFunction("Describe", arguments, 4)) << lua.TopMessage();
    lua_State* state = lua.GetState();
    // The results lie in order from -4 to -1: 41 + 1, 1.25 * 2, the joined string and the type
    // name, which is "number" only in a Lua that has no math.type.
    ASSERT_EQ(lua.GetStackTop(), top + 4);
    EXPECT_EQ(lua_tointeger(state, -4), 42);
    EXPECT_EQ(lua_tonumber(state, -3), 2.5);
    EXPECT_STREQ(lua_tostring(state, -2), "text!");
    EXPECT_STREQ(lua_tostring(state, -1), "number");
    lua.SetStackTop(top);

    EXPECT_FALSE(lua.CallFunction("NoSuchFunction", {}, 0));
    EXPECT_NE(lua.TopMessage().find("attempt to call a nil value"), std::string::npos) << lua.TopMessage();
}

TEST_F(LuaTest, CallingWithNothingLoadedFails)
{
    EXPECT_FALSE(lua.CallFunction(nullptr, {}, 0));
}

TEST_F(LuaTest, CompiledChunksLoadLikeSource)
{
    const std::string compiled = directory.File("compiled.luac");
    // The path goes into the script between single quotes, so it must hold no quote or backslash.
    const std::string writer = Script("writer.lua", "local file = assert(io.open('" + compiled + "', 'wb'))\n"
                      "file:write(string.dump(function() return 6 * 7 end))\n"
                      "file:close()\n");
    ASSERT_TRUE(lua.LoadScript(writer.c_str()));
    ASSERT_TRUE(lua.CallFunction(nullptr, {}, 0)) << lua.TopMessage();
    // A compiled chunk starts with the escape byte, so this shows that binary code and not source
    // was written.
    ASSERT_EQ(ReadBytes(compiled).at(0), 0x1B);
    EXPECT_EQ(RunForInteger(lua, compiled), 42);
}

} // namespace
