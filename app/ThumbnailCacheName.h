#pragma once

#include <string>

// The file name the thumbnail cache gives the thumbnail of `uri` (see
// app/FileUri.h): the MD5 of the URI's bytes in lower-case hex, then ".png"
// ("file:///home/jens/photos/me.png" -> "c6ee772d9e49320e97ec29a7eb5b1697.png").
std::string ThumbnailCacheName(const std::string& uri);
