#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/BatchSettings.h"

// The desktop's thumbnail cache (the freedesktop.org Thumbnail Managing
// Standard): one folder per size below `thumbnails`, each thumbnail named
// by ThumbnailCacheName of its source's URI and carrying the source's URI
// and modification time, by which a reader tells whether it is current.

// A size folder of the cache and the box its thumbnails fit in.
struct ThumbnailCacheSize {
    const char* folder;
    std::uint32_t box;
};

// "normal" (128), "large" (256), "x-large" (512) or "xx-large" (1024).
std::optional<ThumbnailCacheSize> FindThumbnailCacheSize(std::string_view name);

// $XDG_CACHE_HOME/thumbnails when that variable holds an absolute path,
// otherwise $HOME/.cache/thumbnails; empty when neither is set.
std::string ThumbnailCacheFolder();

// What became of one source.
enum class ThumbnailCacheResult {
    Written,
    // The cache already held its thumbnail for this URI and modification time.
    Current,
    // An earlier run failed on this very file: it is not tried again.
    KnownFailure,
    // No thumbnail; a failure entry records it, unless the path names no
    // file at all.
    Failed,
    // The user may not read it: left alone, as the standard asks.
    Unreadable,
};

struct ThumbnailCacheReport {
    // Per source, in list order.
    std::vector<ThumbnailCacheResult> results;
    // Per source, why it failed; empty for the others.
    std::vector<std::string> failures;

    std::size_t Count(ThumbnailCacheResult result) const;
};

// Writes the thumbnails of `files` of `size` into `cacheFolder`, made with
// `settings` (DesktopThumbnailSettings for the size's box, app/DesktopThumbnail.h),
// as many files at a time as its jobs ask. Thumbnails are PNGs with
// Thumb::URI, Thumb::MTime, Thumb::Size, Thumb::Mimetype,
// Thumb::Image::Width, Thumb::Image::Height and Software; each is written
// under a temporary name in its folder and renamed over any older one. A
// failed source gets a 1 x 1 entry with its URI and time under
// fail/plavenor-VERSION. Files are made mode 0600 and missing folders 0700.
ThumbnailCacheReport FillThumbnailCache(const std::vector<std::string>& files, const ThumbnailCacheSize& size,
                                        const std::string& cacheFolder, const BatchSettings& settings);
