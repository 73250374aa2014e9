#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The colours of a palette image (a BMP colour table, a TGA colour map) in
// R, G, B, A order, and the expansion of colour indices through them.
class ColourTable {
public:
    void Add(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha = 255);
    std::size_t Size() const { return entries.size(); }
    // True when every entry is a grey (red = green = blue); an empty table is grey.
    bool IsGrey() const;

    // Writes entry `index` as `channels` samples: 1 its grey (the red value),
    // 3 R G B, 4 R G B A. False, writing nothing, when the index is beyond the table.
    bool ExpandIndex(std::uint32_t index, std::uint32_t channels, std::uint8_t* out) const;
    // ExpandIndex for `count` one-byte indices; false at the first index beyond the table.
    bool ExpandIndices(const std::uint8_t* indices, std::size_t count, std::uint32_t channels, std::uint8_t* out) const;

private:
    std::vector<std::array<std::uint8_t, 4>> entries;
};
