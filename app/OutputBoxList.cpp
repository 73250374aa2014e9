#include "app/OutputBoxList.h"

#include <cstdint>
#include <ranges>

#include "app/WholeNumber.h"

std::optional<std::vector<OutputBox>> ParseOutputBoxList(std::string_view text)
{
    std::vector<OutputBox> boxes;
    for (const auto part : std::views::split(text, ',')) {
        const std::string_view item(part.begin(), part.end());
        const std::size_t cross = item.find('x');
        const auto width = ParseWholeNumber(item.substr(0, cross), 1, 65535);
        const auto height = cross == std::string_view::npos ? width : ParseWholeNumber(item.substr(cross + 1), 1, 65535);
        if (!width || !height)
            return std::nullopt;
        boxes.push_back(OutputBox{static_cast<std::uint32_t>(*width), static_cast<std::uint32_t>(*height)});
    }
    return boxes;
}

std::string FormatOutputBoxList(const std::vector<OutputBox>& boxes)
{
    std::string text;
    for (const OutputBox& box : boxes)
        text += (text.empty() ? "" : ",") + std::to_string(box.width) + "x" + std::to_string(box.height);
    return text;
}
