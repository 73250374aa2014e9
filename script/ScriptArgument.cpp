#include "script/ScriptArgument.h"

#include <cmath>
#include <limits>

std::int64_t RoundHalfToEven(double value)
{
    if (std::isnan(value))
        return 0;
    // 2^63 is exact as a double; anything at or beyond it saturates.
    constexpr double kLimit = 9223372036854775808.0;
    if (value >= kLimit)
        return std::numeric_limits<std::int64_t>::max();
    if (value < -kLimit)
        return std::numeric_limits<std::int64_t>::min();
    // value - floor(value) is exact, so the comparison with one half is too.
    const double floor = std::floor(value);
    const double fraction = value - floor;
    double rounded = floor;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(floor, 2.0) != 0.0))
        rounded = floor + 1.0;
    if (rounded >= kLimit)
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(rounded);
}

std::int64_t ReadScriptInteger(lua_State* state, int index)
{
    // lua_isnumber also accepts strings that read as numbers; neither call
    // changes the value on the stack.
    if (!lua_isnumber(state, index))
        return 0;
    return RoundHalfToEven(lua_tonumber(state, index));
}

std::optional<std::uint32_t> ReadScriptCoordinate(lua_State* state, int index)
{
    const std::int64_t value = ReadScriptInteger(state, index);
    if (value < 0 || value > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}
