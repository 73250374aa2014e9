/*
 * Checks the 256-entry table that SetCurve fills and GetCurve reads, then the curve evaluation by
 * itself. The fixture registers the script functions in a fresh Lua state, and its helper runs a
 * snippet while a one-pixel image is open and hands back a copy of the table. The table belongs to
 * the process and not to the fixture, so it carries over from test to test; a test that needs a
 * known starting table has to set one itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "script/CurveTable.h"
#include "script/ScopedScriptImage.h"
#include "script/ScriptRegistration.h"
#include "support/ScriptTestSupport.h"

namespace {

using Table = std::array<std::uint8_t, 256>;

// Position (0, 0) to (255, 255) with handles (85, 85) and (170, 170).
const std::vector<std::string> kRisingCurve{"0", "0", "85", "85", "0", "0", "255", "255", "0", "0", "170", "170"};

// Pastes the arguments as Lua source: {"0", "9"} gives SetCurve(0, 9) and an empty list gives
// SetCurve().
std::string SetCurveCall(const std::vector<std::string>& arguments)
{
    std::string call = "SetCurve(";
    for (std::size_t i = 0; i < arguments.size(); ++i)
        call += (i ? ", " : "") + arguments[i];
    return call + ")";
}

class CurveTableTest : public testing::Test {
protected:
    void SetUp() override { RegisterScriptFunctions(lua); }

    // Runs `code` while an image is open to scripts and returns the table after it.
    Table TableAfter(const std::string& code)
    {
        // The image has to be open before the snippet runs, because without one SetCurve leaves
        // the table alone. The result is returned by value, so a later SetCurve cannot change a
        // table that a test is holding.
        ScopedScriptImage open(image);
        EXPECT_TRUE(RunLua(lua, code).empty()) << code;
        return CurveTable();
    }

    CLua lua;
    CImage image = SequenceImage(1, 1, 3);
};

// Declared first: the table is all zero until the first SetCurve of the process.
TEST_F(CurveTableTest, ReadsZeroBeforeAnySetCurve)
{
    ScopedScriptImage open(image);
    for (int index = 0; index < 256; ++index)
        EXPECT_EQ(RunLua(lua, "return GetCurve(" + std::to_string(index) + ")"), std::vector<lua_Integer>{0});
}

// The heights 0, 85, 170 and 255 are evenly spaced, so the cubic is a straight line and each entry
// would equal its index in exact arithmetic.
TEST_F(CurveTableTest, RisingCurveFollowsTheParameterWithSingleRoundingLosses)
{
    // Single-precision rounding after every operation leaves exactly these
    // entries one below the index.
    std::vector<int> lower{115, 118, 121, 124, 127};
    // 194, 197 and so on up to 254 makes 21 entries, which with the five above gives the 26
    // checked below.
    for (int index = 194; index <= 254; index += 3)
        lower.push_back(index);
    ASSERT_EQ(lower.size(), 26u);

    Table expected{};
    for (int index = 0; index < 256; ++index)
        expected[index] = static_cast<std::uint8_t>(index);
    for (int index : lower)
        expected[index] = static_cast<std::uint8_t>(index - 1);
    EXPECT_EQ(TableAfter(SetCurveCall(kRisingCurve)), expected);
}

TEST_F(CurveTableTest, ReversedCurveFallsFromTopToBottom)
{
    const Table table = TableAfter("SetCurve(0, 255, 85, 170, 0, 0, 255, 0, 0, 0, 170, 85)");
    EXPECT_EQ(table[0], 255);
    EXPECT_EQ(table[255], 0);
    // Sorted when read backwards means never rising when read forwards; equal neighbours are
    // allowed.
    EXPECT_TRUE(std::is_sorted(table.rbegin(), table.rend()));
}

// No arguments leave the table alone, 1 to 11 clear it because a curve needs two complete nodes of
// six values, and 12 to 17 draw the curve of the first twelve.
TEST_F(CurveTableTest, ArgumentsCountInCompleteGroupsOfSix)
{
    const Table rising = TableAfter(SetCurveCall(kRisingCurve));
    const Table cleared{};
    for (std::size_t count = 0; count <= 17; ++count) {
        SCOPED_TRACE(count);
        // A known table first, so that "unchanged" can be seen.
        TableAfter("SetCurve(0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 255)");
        const Table before = CurveTable();
        ASSERT_NE(before, rising);

        // The curve has only twelve values to copy, so the end iterator is held to 12 and the loop
        // below supplies the rest, from 480 for index 12 to 640 for index 16.
        std::vector<std::string> arguments(kRisingCurve.begin(), kRisingCurve.begin() + std::min<std::size_t>(count, 12));
        for (std::size_t extra = 12; extra < count; ++extra)
            arguments.push_back(std::to_string(40 * extra));
        const Table after = TableAfter(SetCurveCall(arguments));
        if (count == 0)
            EXPECT_EQ(after, before);
        else if (count < 12)
            EXPECT_EQ(after, cleared);
        else
            EXPECT_EQ(after, rising);
    }
}

TEST_F(CurveTableTest, OnlyTheHeightsOfTheUsedPointsMatter)
{
    const Table rising = TableAfter(SetCurveCall(kRisingCurve));
    // Argument positions (0-based) and replacement values. x coordinates of
    // positions and handles (0, 2, 4, 6, 8, 10) and the handles no span uses
    // (4, 5 and 8, 9) leave the table as it was.
    const std::vector<std::vector<std::pair<std::size_t, const char*>>> changes{
        {{0, "200"}},
        {{6, "17"}},
        {{2, "-500"}, {10, "1000"}},
        {{4, "33"}, {5, "-99"}},
        {{8, "250"}, {9, "250"}},
        {{0, "9"}, {2, "9"}, {4, "9"}, {6, "9"}, {8, "9"}, {10, "9"}},
    };
    for (const auto& change : changes) {
        std::vector<std::string> arguments = kRisingCurve;
        for (const auto& [index, value] : change)
            arguments[index] = value;
        EXPECT_EQ(TableAfter(SetCurveCall(arguments)), rising) << SetCurveCall(arguments);
    }
    // A used height does change it.
    std::vector<std::string> arguments = kRisingCurve;
    // Index 3 is the height of the first position's handle, lowered here from 85 to 0.
    arguments[3] = "0";
    EXPECT_NE(TableAfter(SetCurveCall(arguments)), rising);
}

TEST_F(CurveTableTest, HeightsOutsideTheSampleRangeAreClamped)
{
    // The middle of the cubic is an eighth of each end plus three eighths of each handle: 2 *
    // 0.375 * 1000 = 750, far above 255.
    const Table hill = TableAfter("SetCurve(0, 0, 0, 1000, 0, 0, 0, 0, 0, 0, 0, 1000)");
    EXPECT_EQ(hill[0], 0);
    EXPECT_EQ(hill[128], 255);
    EXPECT_EQ(hill[255], 0);
    // Here the middle is 0.25 * 255 - 750 = -686.25, which has to come out as 0.
    const Table valley = TableAfter("SetCurve(0, 255, 0, -1000, 0, 0, 0, 255, 0, 0, 0, -1000)");
    EXPECT_EQ(valley[0], 255);
    EXPECT_EQ(valley[128], 0);
    EXPECT_EQ(valley[255], 255);
}

TEST_F(CurveTableTest, ArgumentsAreReadAsIntegersHalvesToEven)
{
    const std::string tail = ", 0, 0, 255, 255, 0, 0, 170, 170)";
    struct Case {
        std::string call;
        std::string sameAs;
    };
    const std::vector<Case> cases{
        {"SetCurve(0, 0, 85, 127.5" + tail, "SetCurve(0, 0, 85, 128" + tail},
        {"SetCurve(0, 0, 85, 126.5" + tail, "SetCurve(0, 0, 85, 126" + tail},
        {"SetCurve(0, 0, 85, 127.4" + tail, "SetCurve(0, 0, 85, 127" + tail},
        {"SetCurve(0, 0, 85, '50'" + tail, "SetCurve(0, 0, 85, 50" + tail},
        {"SetCurve(0, 0, 85, 'abc'" + tail, "SetCurve(0, 0, 85, 0" + tail},
        {"SetCurve(0, 0, 85, {}" + tail, "SetCurve(0, 0, 85, 0" + tail},
    };
    // The neighbouring heights give different tables, so rounding shows.
    ASSERT_NE(TableAfter("SetCurve(0, 0, 85, 127" + tail), TableAfter("SetCurve(0, 0, 85, 128" + tail));
    ASSERT_NE(TableAfter("SetCurve(0, 0, 85, 126" + tail), TableAfter("SetCurve(0, 0, 85, 127" + tail));
    for (const Case& test : cases)
        EXPECT_EQ(TableAfter(test.call), TableAfter(test.sameAs)) << test.call;
}

// An index goes to the nearest integer, halves to even, before the range check: 254.5 becomes 254,
// while 255.5 becomes 256 and reads 0. Exactly one argument is needed; an explicit nil counts as
// one and reads entry 0.
TEST_F(CurveTableTest, GetCurveRoundsItsIndexAndReadsZeroOutside)
{
    const Table table = TableAfter("SetCurve(0, 10, 85, 95, 0, 0, 255, 250, 0, 0, 170, 180)");
    using Results = std::vector<lua_Integer>;
    const std::vector<std::pair<const char*, Results>> cases{
        {"return GetCurve(0)", {table[0]}},
        {"return GetCurve(10)", {table[10]}},
        {"return GetCurve(9.5)", {table[10]}},
        {"return GetCurve(10.5)", {table[10]}},
        {"return GetCurve(254.5)", {table[254]}},
        {"return GetCurve(255)", {table[255]}},
        {"return GetCurve('20')", {table[20]}},
        {"return GetCurve(nil)", {table[0]}},
        {"return GetCurve(-1)", {0}},
        {"return GetCurve(256)", {0}},
        {"return GetCurve(255.5)", {0}},
        {"return GetCurve()", {}},
        {"return GetCurve(1, 2)", {}},
    };
    // Entry 0 must not be 0, or it would look like an index out of range; entries 9 and 10 must
    // differ, or 9.5 rounded down would go unnoticed.
    ASSERT_NE(table[0], 0);
    ASSERT_NE(table[10], table[9]);
    ScopedScriptImage open(image);
    for (const auto& [code, expected] : cases)
        EXPECT_EQ(RunLua(lua, code), expected) << code;
}

// Fewer than two nodes give the zero vector, as there is no span. Three nodes give two spans with
// half the parameter each, so t = 0.25 is the middle of the first, and t = 0.75 the middle of the
// second with y = (40 + 240) / 2 = 140.
TEST(CurveTest, EvaluatesSpansSpreadEvenlyOverTheParameter)
{
    auto straightNode = [](float x, float y) {
        const CVector4 point(x, y, 0.0f, 0.0f);
        return CCurveNode{point, point, point};
    };
    CCurve curve;
    EXPECT_EQ(curve.Evaluate(0.5f), CVector4());
    curve.AppendNode(straightNode(0.0f, 0.0f));
    EXPECT_EQ(curve.Evaluate(0.5f), CVector4());
    curve.AppendNode(straightNode(100.0f, 40.0f));
    curve.AppendNode(straightNode(200.0f, 240.0f));

    struct Case {
        float t;
        CVector4 expected;
    };
    // Handles on the positions make each span a straight segment whose
    // midpoint lies halfway between its ends.
    const std::vector<Case> cases{
        {0.0f, {0.0f, 0.0f, 0.0f, 0.0f}},     {0.25f, {50.0f, 20.0f, 0.0f, 0.0f}},
        {0.5f, {100.0f, 40.0f, 0.0f, 0.0f}},  {0.75f, {150.0f, 140.0f, 0.0f, 0.0f}},
        {1.0f, {200.0f, 240.0f, 0.0f, 0.0f}},
    };
    for (const Case& test : cases) {
        const CVector4 point = curve.Evaluate(test.t);
        EXPECT_FLOAT_EQ(point.x, test.expected.x) << test.t;
        EXPECT_FLOAT_EQ(point.y, test.expected.y) << test.t;
        EXPECT_EQ(point.z, 0.0f);
        EXPECT_EQ(point.w, 0.0f);
    }
}

} // namespace
