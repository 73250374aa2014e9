#pragma once

#include <string>
#include <vector>

#include "app/ManifestEntry.h"

// One self-contained HTML page (inline style and script, nothing fetched from
// elsewhere) showing `entries` as a grid: each source's thumbnail with its
// name and sizes, linked to the source; a failed source shows its reason.
//
// A source's outputs in several formats become a <picture> whose <source>s
// come best first (AVIF, WebP, JPEG XL), the most widely shown format (JPEG,
// then PNG, GIF, WebP, AVIF...) going to the <img>; outputs in several sizes
// become `srcset` (width descriptors) and `sizes`. Every <img> has
// loading="lazy" and the width and height of its `src`, so the grid keeps
// its layout while it loads. Arrow keys move between thumbnails and Enter
// opens the source; the colours follow the system's light or dark theme.
//
// Paths are written relative to `pageFolder` (where the page goes; both
// taken from the current directory when relative) and URL-encoded; names
// are HTML-escaped.
std::string MakeGalleryPage(const std::vector<ManifestEntry>& entries, const std::string& pageFolder);
