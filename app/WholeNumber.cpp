/*
 * Accepts text only when from_chars consumes it to the last character, so blanks, signs, trailing
 * letters and overflow give nullopt.
 */
#include "app/WholeNumber.h"

#include <charconv>

std::optional<std::uint64_t> ParseWholeNumber(std::string_view text, std::uint64_t low, std::uint64_t high)
{
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, failure] = std::from_chars(text.data(), end, value);
    if (text.empty() || failure != std::errc() || stop != end || value < low || value > high)
        return std::nullopt;
    return value;
}
