#pragma once

#include <string>
#include <string_view>

// `text` for HTML text and attribute values: & < > " and ' as character
// references, every other byte (UTF-8 too) as it is.
std::string EscapeHtml(std::string_view text);

// A relative path as a URL path: every byte but the unreserved ones
// (A-Z a-z 0-9 - . _ ~) and '/' percent-encoded, so that spaces, '#', '?',
// '%' and non-ASCII names reach the file they name.
std::string EncodeUrlPath(std::string_view path);
