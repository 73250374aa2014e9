#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/LoadedImage.h"

// No supported file needs more than this: 2^28 pixels of 4 bytes,
// uncompressed, with generous room for headers and palettes.
inline constexpr std::uint64_t kMaxFileBytes = (std::uint64_t{1} << 30) + (std::uint64_t{1} << 20);

// Reads a whole file into memory. On failure records CannotOpen (or
// TooLarge for files beyond what a reader would ever accept) and returns false.
bool ReadFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes);

// Whether `path` is a regular file of a size a reader would accept, for
// libraries that read the file themselves; on failure records CannotOpen or
// TooLarge, as ReadFileBytes does.
bool CheckFileToRead(const std::string& path);

// Reads the file at `path` whole and decodes it with `decode`, for readers
// whose library takes the file in memory; empty, with the failure recorded,
// when either fails.
LoadedImage DecodeFileBytes(const std::string& path, LoadedImage (*decode)(const std::uint8_t*, std::size_t));

// Reads up to `count` bytes from the start of a file; returns how many were
// read, or -1 when the file cannot be opened.
long ReadFileHead(const std::string& path, std::uint8_t* buffer, std::size_t count);
