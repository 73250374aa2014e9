#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Camera RAW files recognised by their content.

// The bytes HasRawSignature may need.
inline constexpr std::size_t kRawSignatureBytes = 16;

// True when `head` starts like a RAW format with a signature of its own:
// CR3 (an ISO media "ftyp" box of brand "crx "), RAF ("FUJIFILMCCD-RAW"),
// ORF ("IIRO", "IIRS", "MMOR"), RW2 ("IIU\0"), X3F ("FOVb") or MRW ("\0MRM").
bool HasRawSignature(const std::uint8_t* head, std::size_t size);

// True when the file at `path`, which starts as a TIFF, is a camera RAW by
// its content: a DNG (a DNGVersion tag in its first directory) or a CR2
// ("CR" after the TIFF header). The other TIFF-based RAW formats (NEF, ARW,
// PEF and more) are told from TIFF by their extension.
bool IsRawTiffFile(const std::string& path);
