#pragma once

#include <map>
#include <optional>
#include <string>

// The tEXt chunks of the PNG file at `path`, keyword to text (the first
// chunk of a keyword wins). Nothing when the file cannot be read, is not a
// PNG, or its chunk list is cut short before IEND; a chunk whose CRC does
// not match is left out. Meant for small files such as thumbnails: the file
// is read whole.
std::optional<std::map<std::string, std::string>> ReadPNGTextChunks(const std::string& path);
