/*
 * Recognises PNG text keywords that hold Exif and turns the matching text back into bytes. The
 * decoder walks the text once with a single position: past the name line, over the decimal length,
 * then through the hexadecimal digits. It gives up with an empty result at the first thing that
 * does not fit.
 */
#include "formats/RawProfileText.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr std::string_view kRawProfilePrefix = "Raw profile type ";

bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    // The casts matter because tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

bool IsRawExifProfileKeyword(std::string_view keyword)
{
    // A keyword that is the bare prefix names no profile, so equal length fails too.
    if (keyword.size() <= kRawProfilePrefix.size() || keyword.substr(0, kRawProfilePrefix.size()) != kRawProfilePrefix)
        return false;
    const std::string_view name = keyword.substr(kRawProfilePrefix.size());
    return SameIgnoringCase(name, "exif") || SameIgnoringCase(name, "APP1");
}

std::vector<std::uint8_t> DecodeRawProfileText(std::string_view text, std::size_t maxBytes)
{
    // The profile's name line, then the length.
    std::size_t at = text.find_first_not_of("\r\n");
    at = at == std::string_view::npos ? at : text.find('\n', at);
    if (at == std::string_view::npos)
        return {};
    while (at < text.size() && IsSpace(text[at]))
        ++at;
    std::size_t length = 0;
    const std::size_t digitsStart = at;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        length = length * 10 + static_cast<std::size_t>(text[at] - '0');
        // Checked after each digit, so an overlong number stops here and the reserve below stays
        // within maxBytes.
        if (length > maxBytes)
            return {};
    }
    if (at == digitsStart || length == 0)
        return {};

    std::vector<std::uint8_t> bytes;
    bytes.reserve(length);
    // The first digit of a pair waits here, -1 meaning none, so a pair may be split by a line
    // break: "4", newline, "5" gives 0x45.
    int high = -1;
    for (; at < text.size() && bytes.size() < length; ++at) {
        if (IsSpace(text[at]))
            continue;
        const int value = HexValue(text[at]);
        if (value < 0)
            return {};
        if (high < 0) {
            high = value;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high << 4 | value));
            high = -1;
        }
    }
    if (bytes.size() < length)
        return {};
    return bytes;
}
