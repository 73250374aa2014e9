/*
 * Checks the CRC-32 against fixed values and against zlib's crc32. The running value is passed in
 * and returned, so a second call can continue where the first stopped.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <zlib.h>

#include "formats/Crc32.h"
#include "support/TestSupport.h"

namespace {

std::uint32_t CrcOf(const Crc32& crc, const std::string& text)
{
    return crc.Update(0, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

TEST(Crc32Test, MatchesPublishedValues)
{
    const Crc32 crc;
    EXPECT_EQ(CrcOf(crc, ""), 0u);
    EXPECT_EQ(CrcOf(crc, "123456789"), 0xCBF43926u); // the CRC-32 check value
    EXPECT_EQ(CrcOf(crc, "IEND"), 0xAE426082u);      // every PNG file's last four bytes
}

TEST(Crc32Test, MatchesZlibAndContinuesAcrossPieces)
{
    const Crc32 crc;
    for (std::size_t length : {1u, 3u, 255u, 256u, 1000u, 65537u}) {
        const std::vector<std::uint8_t> bytes = SeededBytes(length, static_cast<std::uint32_t>(length));
        const auto expected = static_cast<std::uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(length)));
        EXPECT_EQ(crc.Update(0, bytes.data(), length), expected) << length;
        // A length of 1 splits into 0 and 1 bytes, so an empty first piece must leave the start
        // value unchanged; 1000 splits into 333 and 667.
        const std::size_t split = length / 3;
        EXPECT_EQ(crc.Update(crc.Update(0, bytes.data(), split), bytes.data() + split, length - split), expected)
            << length;
    }
}

} // namespace
