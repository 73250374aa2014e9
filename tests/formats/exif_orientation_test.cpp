#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/ExifOrientation.h"
#include "support/PhotoFixtures.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint8_t Read(const Bytes& payload) { return ReadExifOrientation(payload.data(), payload.size()); }

TEST(ExifOrientationTest, ReadsEveryValueInBothByteOrders)
{
    for (bool bigEndian : {false, true})
        for (std::uint16_t value = 1; value <= 8; ++value)
            EXPECT_EQ(Read(ExifPayload(value, bigEndian)), value) << "big-endian " << bigEndian;
}

struct DamageCase {
    std::string name;
    Bytes payload;
};

// Byte offsets in ExifPayload's little-endian layout: header 0-7, entry
// count 8-9, the entry 10-21 (tag, type, count, value).
Bytes Changed(std::size_t offset, std::initializer_list<std::uint8_t> bytes)
{
    Bytes payload = ExifPayload(6, false);
    std::copy(bytes.begin(), bytes.end(), payload.begin() + static_cast<std::ptrdiff_t>(offset));
    return payload;
}

Bytes Cut(std::size_t size)
{
    Bytes payload = ExifPayload(6, false);
    payload.resize(size);
    return payload;
}

class ExifDamageTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(ExifDamageTest, GivesOne)
{
    const Bytes& payload = GetParam().payload;
    EXPECT_EQ(Read(payload), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Payloads, ExifDamageTest,
    ::testing::Values(DamageCase{"Empty", {}}, DamageCase{"HeaderCut", Cut(7)},
                      DamageCase{"EntryCut", Cut(20)}, DamageCase{"CountCut", Cut(9)},
                      DamageCase{"UnknownByteOrder", Changed(0, {'I', 'M'})},
                      DamageCase{"WrongMagic", Changed(2, {43, 0})},
                      DamageCase{"IfdOffsetPastEnd", Changed(4, {0xF0, 0xFF, 0xFF, 0xFF})},
                      DamageCase{"IfdOffsetAtEnd", Changed(4, {26, 0, 0, 0})},
                      DamageCase{"NoEntries", Changed(8, {0, 0})},
                      DamageCase{"OtherTag", Changed(10, {0x13, 0x01})},
                      DamageCase{"LongType", Changed(12, {4, 0})},
                      DamageCase{"TwoValues", Changed(14, {2, 0})},
                      DamageCase{"ValueZero", Changed(18, {0, 0})},
                      DamageCase{"ValueNine", Changed(18, {9, 0})},
                      DamageCase{"ValueHighByteSet", Changed(18, {6, 1})}),
    [](const auto& param) { return param.param.name; });

TEST(ExifOrientationTest, EntryCountBeyondTheDataReadsOnlyWholeEntries)
{
    // 1000 entries declared, one present: found; the rest is never read.
    EXPECT_EQ(Read(Changed(8, {0xE8, 0x03})), 6);
    EXPECT_EQ(ReadExifOrientation(nullptr, 100), 1);
}

} // namespace
