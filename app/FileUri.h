#pragma once

#include <optional>
#include <string>
#include <string_view>

// file:// URIs as desktops write them for local files (GLib's
// g_filename_to_uri): "file://" and the absolute path, every byte outside
// letters, digits and !$&'()*+,-./:=@_~ written %XX in upper-case hex, so
// that spaces, '#', '%' and each byte of a non-ASCII name are escaped.
// The thumbnail cache names files by the MD5 of exactly this text.

// The URI of `path`, made absolute against the working directory and
// lexically normal ("." and ".." resolved, no trailing '/'); links are
// kept, as desktops keep them.
std::string FileUriOfPath(const std::string& path);

// The path a "file:///..." or "file://localhost/..." URI names, its escapes
// decoded. Nothing for another scheme or host, a bad escape or an escaped
// NUL.
std::optional<std::string> PathOfFileUri(std::string_view uri);
