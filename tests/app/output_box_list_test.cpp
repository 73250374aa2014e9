/*
 * Feeds texts to ParseOutputBoxList and compares the boxes, written back by FormatOutputBoxList,
 * with the expected text, or expects the whole list to be refused.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/OutputBoxList.h"

namespace {

struct BoxListCase {
    const char* text;
    std::optional<std::string> readBack; // FormatOutputBoxList of the boxes; none when refused
};

TEST(OutputBoxList, ReadsItemsAndRefusesAnyBadOne)
{
    // A lone number means a square, so 640 reads back as 640x640. Sides of 1 and 65535 pass, 0 and
    // 65536 do not.
    const BoxListCase cases[] = {
        {"100", "100x100"},
        {"160x120,640", "160x120,640x640"},
        {"1x65535,65535x1", "1x65535,65535x1"},
        {"", std::nullopt},
        {",", std::nullopt},
        {"160,", std::nullopt},
        {",160", std::nullopt},
        {"160,,320", std::nullopt},
        {"0", std::nullopt},
        {"65536", std::nullopt},
        {"160x", std::nullopt},
        {"x120", std::nullopt},
        {"160x120x2", std::nullopt},
        {"-5", std::nullopt},
    };
    for (const BoxListCase& c : cases) {
        SCOPED_TRACE(c.text);
        const auto boxes = ParseOutputBoxList(c.text);
        // Once both sides agree, testing boxes also covers reading c.readBack.
        ASSERT_EQ(boxes.has_value(), c.readBack.has_value());
        if (boxes) {
            EXPECT_EQ(FormatOutputBoxList(*boxes), *c.readBack);
        }
    }
}

} // namespace
