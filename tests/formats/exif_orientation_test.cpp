/*
 * Checks how the orientation and the capture date are read from Exif payloads built in memory.
 * Helpers overwrite bytes or cut the end off a valid payload, and parameterized tests run the
 * results through the readers. An orientation that can't be used must come back as 1, and a date
 * that can't be used as an empty string.
 */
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
    // The undamaged value is 6, so a reader that overlooks the damage can't pass by returning the
    // fallback of 1.
    Bytes payload = ExifPayload(6, false);
    std::copy(bytes.begin(), bytes.end(), payload.begin() + static_cast<std::ptrdiff_t>(offset));
    return payload;
}

// A size of 7 ends inside the 8-byte header, 9 halfway through the entry count, and 20 two bytes
// before the entry is complete.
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

// IfdOffsetPastEnd stores 0xFFFFFFF0, where adding 16 in 32 bits would wrap to 0. OtherTag is
// 0x0113, one above Orientation's 0x0112, and LongType replaces SHORT (3) with LONG (4).
// ValueHighByteSet is 0x0106, which would pass for 6 if only the low byte were read.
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
    // The size claims 100 bytes, so checking the length alone would not catch the null pointer.
    EXPECT_EQ(ReadExifOrientation(nullptr, 100), 1);
}


struct CaptureDateCase {
    std::string name;
    Bytes payload;
    // Empty when the payload holds no usable date.
    std::string expected;
};

class ExifCaptureDateTest : public ::testing::TestWithParam<CaptureDateCase> {};

TEST_P(ExifCaptureDateTest, ReadsDateTimeOriginal)
{
    const Bytes& payload = GetParam().payload;
    EXPECT_EQ(ReadPrefixedExifCaptureDate(payload.data(), payload.size()), GetParam().expected);
}

// Puts the six-byte marker of a JPEG Exif segment in front. Offsets within the payload still count
// from its own header, so the reader must step over the marker before following them.
Bytes Prefixed(Bytes payload)
{
    payload.insert(payload.begin(), {'E', 'x', 'i', 'f', 0, 0});
    return payload;
}

// The date takes 20 bytes, 19 characters and a NUL. Removing 5 cuts into the text, while 30
// reaches back into the Exif IFD. The count must not exceed the payload's size.
Bytes DatedCut(std::size_t removed)
{
    Bytes payload = ExifPayloadWithCaptureDate(1, "2021:07:04 09:15:30", false);
    payload.resize(payload.size() - removed);
    return payload;
}

// The date's type field: entry at 40 in the little-endian layout, type at 42.
Bytes DatedWithType(std::uint8_t type)
{
    Bytes payload = ExifPayloadWithCaptureDate(1, "2021:07:04 09:15:30", false);
    // One byte is enough: in little-endian order the low half of the 16-bit type comes first.
    payload[42] = type;
    return payload;
}

// The notADate text has the right length of 19 but the wrong separators, so the layout must be
// checked as well as the size. Type 7 is UNDEFINED, refused even though the text itself is a valid
// date.
INSTANTIATE_TEST_SUITE_P(
    Payloads, ExifCaptureDateTest,
    ::testing::Values(
        CaptureDateCase{"littleEndian", ExifPayloadWithCaptureDate(6, "2021:07:04 09:15:30", false),
                        "2021:07:04 09:15:30"},
        CaptureDateCase{"bigEndian", ExifPayloadWithCaptureDate(1, "1999:12:31 23:59:59", true),
                        "1999:12:31 23:59:59"},
        CaptureDateCase{"jpegPrefix", Prefixed(ExifPayloadWithCaptureDate(3, "2010:01:02 03:04:05", true)),
                        "2010:01:02 03:04:05"},
        CaptureDateCase{"noExifIfd", ExifPayload(6, false), ""},
        CaptureDateCase{"clockNeverSet", ExifPayloadWithCaptureDate(1, "0000:00:00 00:00:00", false), ""},
        CaptureDateCase{"blank", ExifPayloadWithCaptureDate(1, "    :  :     :  :  ", false), ""},
        CaptureDateCase{"notADate", ExifPayloadWithCaptureDate(1, "2021-07-04T09:15:30", false), ""},
        CaptureDateCase{"notAscii", DatedWithType(7), ""},
        CaptureDateCase{"dateCutShort", DatedCut(5), ""},
        CaptureDateCase{"exifIfdCutOff", DatedCut(30), ""},
        CaptureDateCase{"empty", Bytes{}, ""}),
    [](const auto& caseInfo) { return caseInfo.param.name; });

} // namespace
