/*
 * Holds the scripts' tone curve as 256 sampled bytes. ScriptSetCurve gathers nodes from the Lua
 * stack and passes the curve to FillCurveTable, which overwrites the whole table; ScriptGetCurve
 * and CurveTable read what the last fill left.
 */
#include "script/CurveTable.h"

#include "script/ScriptArgument.h"
#include "script/ScriptContext.h"

namespace {

std::array<std::uint8_t, 256> curveTable{};

float ReadCurveCoordinate(lua_State* state, int index) { return static_cast<float>(ReadScriptInteger(state, index)); }

} // namespace

const std::array<std::uint8_t, 256>& CurveTable() { return curveTable; }

void FillCurveTable(const CCurve& curve)
{
    for (std::size_t i = 0; i < curveTable.size(); ++i) {
        const float t = static_cast<float>(i) / 255.0f;
        float height = curve.Evaluate(t).y;
        // The negated test below also catches NaN, which fails every comparison; converting it or
        // an out-of-range height to a byte would be undefined.
        if (height > 255.0f)
            height = 255.0f;
        else if (!(height >= 0.0f))
            height = 0.0f;
        curveTable[i] = static_cast<std::uint8_t>(height);
    }
}

int ScriptSetCurve(lua_State* state)
{
    const int count = lua_gettop(state);
    if (!scriptContext.currentImage || count == 0)
        return 0;
    CCurve curve;
    // With 14 arguments, nodes start at 1 and 7; 13 + 5 exceeds 14, so the last two are ignored.
    for (int first = 1; first + 5 <= count; first += 6) {
        auto point = [&](int index) {
            return CVector4(ReadCurveCoordinate(state, index), ReadCurveCoordinate(state, index + 1), 0.0f, 0.0f);
        };
        curve.AppendNode({point(first), point(first + 2), point(first + 4)});
    }
    FillCurveTable(curve);
    return 0;
}

int ScriptGetCurve(lua_State* state)
{
    if (!scriptContext.currentImage || lua_gettop(state) != 1)
        return 0;
    const std::int64_t index = ReadScriptInteger(state, 1);
    lua_pushinteger(state, index >= 0 && index < 256 ? curveTable[static_cast<std::size_t>(index)] : 0);
    return 1;
}
