#include "app/OutputBoxList.h"

#include <charconv>
#include <cstdint>
#include <ranges>

namespace {

// Decimal digits only, 1-65535.
std::optional<std::uint32_t> ParseSide(std::string_view text)
{
    std::uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, failure] = std::from_chars(text.data(), end, value);
    if (text.empty() || failure != std::errc() || stop != end || value < 1 || value > 65535)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::vector<OutputBox>> ParseOutputBoxList(std::string_view text)
{
    std::vector<OutputBox> boxes;
    for (const auto part : std::views::split(text, ',')) {
        const std::string_view item(part.begin(), part.end());
        const std::size_t cross = item.find('x');
        const auto width = ParseSide(item.substr(0, cross));
        const auto height = cross == std::string_view::npos ? width : ParseSide(item.substr(cross + 1));
        if (!width || !height)
            return std::nullopt;
        boxes.push_back(OutputBox{*width, *height});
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
