#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "app/BatchSettings.h"
#include "formats/PngEncoder.h"

class CResize;

// The settings desktop thumbnails are made with: fit inside width x height
// and never enlarged, read the fast way (speed matters more than exact
// pixels in a file manager), upright and colour-managed, written as PNG
// with any alpha kept.
BatchSettings DesktopThumbnailSettings(std::uint32_t width, std::uint32_t height);

// Makes the thumbnail of `sourcePath` with `job` (one made from
// DesktopThumbnailSettings) and writes it as a PNG holding `text` to
// exactly `outputPath`, replacing an entry of that name in one rename, with
// `permissions` when given. False, with the reason in `failure` and
// nothing written, when the source gives no picture or the write fails.
bool WriteDesktopThumbnail(CResize& job, const std::string& sourcePath, const std::string& outputPath,
                           std::span<const PNGTextEntry> text, std::optional<mode_t> permissions,
                           std::string& failure);
