/*
 * Converts between local paths and file URIs, one byte at a time in both directions. Writing first
 * makes the path absolute and normal, then escapes it; reading strips the scheme and optional
 * host, then decodes, giving up at the first malformed escape.
 */
#include "app/FileUri.h"

#include <cctype>
#include <filesystem>
#include <system_error>

namespace {

constexpr std::string_view kFileScheme = "file://";

bool StaysUnescaped(unsigned char byte)
{
    return std::isalnum(byte) || std::string_view("!$&'()*+,-./:=@_~").find(static_cast<char>(byte)) !=
                                     std::string_view::npos;
}

// Takes either letter case, so 'f' and 'F' both give 15; -1 marks a character that is no hex
// digit.
int HexValue(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(digit)));
    if (lower >= 'a' && lower <= 'f')
        return lower - 'a' + 10;
    return -1;
}

} // namespace

std::string FileUriOfPath(const std::string& path)
{
    std::error_code ignored;
    std::string absolute = std::filesystem::absolute(path, ignored).lexically_normal().string();
    // Stops at one character so that the root stays "/".
    while (absolute.size() > 1 && absolute.back() == '/')
        absolute.pop_back();
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    std::string uri(kFileScheme);
    for (const char c : absolute) {
        const auto byte = static_cast<unsigned char>(c);
        if (StaysUnescaped(byte)) {
            uri.push_back(c);
        } else {
            uri.push_back('%');
            uri.push_back(kHexDigits[byte >> 4]);
            uri.push_back(kHexDigits[byte & 0xF]);
        }
    }
    return uri;
}

std::optional<std::string> PathOfFileUri(std::string_view uri)
{
    if (!uri.starts_with(kFileScheme))
        return std::nullopt;
    uri.remove_prefix(kFileScheme.size());
    // Matched with its slash, but only the host is removed, because the slash begins the path.
    if (uri.starts_with("localhost/"))
        uri.remove_prefix(std::string_view("localhost").size());
    if (!uri.starts_with('/'))
        return std::nullopt;
    std::string path;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] != '%') {
            path.push_back(uri[i]);
            continue;
        }
        // Both digits must lie inside the text: "/%41" decodes to "/A", while "/%4" ends too early
        // and is refused. A bad first digit makes the second -1 too.
        const int high = i + 2 < uri.size() ? HexValue(uri[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(uri[i + 2]) : -1;
        if (low < 0 || (high == 0 && low == 0))
            return std::nullopt;
        path.push_back(static_cast<char>(high * 16 + low));
        // Skips the two digits; the loop's own step passes the '%'.
        i += 2;
    }
    return path;
}
