/*
 * Converts between the text of a size list and its boxes. Parsing is all or nothing: the first bad
 * item discards the boxes read before it.
 */
#include "app/OutputBoxList.h"

#include <cstdint>

#include "app/WholeNumber.h"

std::optional<std::vector<OutputBox>> ParseOutputBoxList(std::string_view text)
{
    std::vector<OutputBox> boxes;
    // Split by hand: clang 14, which the fuzz build uses, cannot compile
    // libstdc++ 12's views::split. An empty text is one bad item.
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        // For the last item the count is npos, which takes the rest of the text.
        const std::string_view item = text.substr(start, comma == std::string_view::npos ? comma : comma - start);
        const std::size_t cross = item.find('x');
        // "320" has no cross, so the whole item is the width and the height copies it.
        const auto width = ParseWholeNumber(item.substr(0, cross), 1, 65535);
        const auto height = cross == std::string_view::npos ? width : ParseWholeNumber(item.substr(cross + 1), 1, 65535);
        if (!width || !height)
            return std::nullopt;
        boxes.push_back(OutputBox{static_cast<std::uint32_t>(*width), static_cast<std::uint32_t>(*height)});
        if (comma == std::string_view::npos)
            return boxes;
        // After a trailing comma this equals the text's length, where substr still works and
        // yields an empty item.
        start = comma + 1;
    }
}

std::string FormatOutputBoxList(const std::vector<OutputBox>& boxes)
{
    std::string text;
    for (const OutputBox& box : boxes)
        text += (text.empty() ? "" : ",") + std::to_string(box.width) + "x" + std::to_string(box.height);
    return text;
}
