/*
 * Puts scripts on disk, makes images with predictable bytes and runs Lua source in a caller's
 * interpreter. Lua errors are reported through GoogleTest rather than thrown, and the Lua stack is
 * put back to its earlier height afterwards.
 */
#include "support/ScriptTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TestSupport.h"

void WriteScript(const TemporaryDirectory& directory, const std::string& name, const std::string& text)
{
    std::filesystem::create_directories(directory.Path() / "scripts");
    WriteBytes((directory.Path() / "scripts" / name).string(), std::vector<std::uint8_t>(text.begin(), text.end()));
}

CImage SequenceImage(std::uint32_t width, std::uint32_t height, std::uint32_t channels)
{
    CImage image;
    image.Allocate(width, height, channels);
    for (std::size_t i = 0; i < image.GetDataSize(); ++i)
        image.GetData()[i] = static_cast<std::uint8_t>(i + 1);
    return image;
}

std::vector<lua_Integer> RunLua(CLua& lua, const std::string& code)
{
    lua_State* state = lua.GetState();
    const int top = lua_gettop(state);
    std::vector<lua_Integer> results;
    // A load error skips the call; either failure leaves a message on the stack instead of
    // results.
    if (luaL_loadstring(state, code.c_str()) != 0 || lua_pcall(state, 0, LUA_MULTRET, 0) != 0) {
        ADD_FAILURE() << code << ": " << lua.TopMessage();
    } else {
        // Results sit above the old top: with top 2 and three results, they are indexes 3 to 5.
        for (int index = top + 1; index <= lua_gettop(state); ++index) {
            EXPECT_EQ(lua_type(state, index), LUA_TNUMBER) << code << ": result " << index - top;
            results.push_back(lua_tointeger(state, index));
        }
    }
    lua_settop(state, top);
    return results;
}
