#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// `text` as a number when it is decimal digits only, within [low, high].
std::optional<std::uint64_t> ParseWholeNumber(std::string_view text, std::uint64_t low, std::uint64_t high);
