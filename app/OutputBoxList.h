#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "job/OutputBox.h"

// The boxes of a --size list: items "WxH" or "N" (N x N), each side
// 1-65535, split by commas. Nothing for an empty list or any bad item.
std::optional<std::vector<OutputBox>> ParseOutputBoxList(std::string_view text);

// The list as ParseOutputBoxList reads it back ("160x120,320x240").
std::string FormatOutputBoxList(const std::vector<OutputBox>& boxes);
