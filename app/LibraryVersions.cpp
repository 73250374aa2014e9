/*
 * Brings the version of each library, which comes as text, a packed number or separate macros,
 * into one dotted form, and the compiler's date into year-month-day order. CoreLibraryVersions
 * walks a constant table that pairs a display name with a function and calls each function in
 * turn. Where a wrapper reports no version, the entry says "not loaded" instead.
 */
#include "app/LibraryVersions.h"

#include <cstdio>

#include <gif_lib.h>
#include <jpeglib.h>
#include <libdeflate.h>
#include <lcms2.h>
#include <lua.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <zlib.h>

#include "formats/Heif.h"
#include "formats/JpegXl.h"
#include "formats/RawFile.h"

namespace {

// "2.1.5" from libjpeg-turbo's 2001005; the library has no run-time query.
std::string JpegTurboVersion()
{
    // Worked through: 2001005 / 1000000 is 2, 2001005 / 1000 % 1000 is 1, and 2001005 % 1000 is 5.
    constexpr int number = LIBJPEG_TURBO_VERSION_NUMBER;
    return std::to_string(number / 1000000) + "." + std::to_string(number / 1000 % 1000) + "." +
           std::to_string(number % 1000);
}

// "4.5.0" from "LIBTIFF, Version 4.5.0\nCopyright ...".
std::string TiffVersion()
{
    // Without the marker the whole first line is used. Where no newline follows the number, the
    // length computed below is still larger than what is left, and substr stops at the end.
    const std::string text = TIFFGetVersion();
    const std::string marker = "Version ";
    const std::size_t start = text.find(marker);
    if (start == std::string::npos)
        return text.substr(0, text.find('\n'));
    const std::size_t from = start + marker.size();
    return text.substr(from, text.find('\n', from) - from);
}

// "5.1.5" from "Lua 5.1.5".
std::string LuaVersion()
{
    // Without a space, find returns npos, and adding 1 wraps it to 0, so the whole text is kept.
    const std::string release = LUA_RELEASE;
    return release.substr(release.find(' ') + 1);
}

// "1.2.4" from a number packed as major, minor and patch in `base`-sized digits.
std::string PackedVersion(unsigned number, unsigned base)
{
    // In base 256 the number 66052 gives 66052 / 65536 = 1, 66052 / 256 % 256 = 2 and 66052 % 256
    // = 4; in base 1000 the same version is 1002004.
    return std::to_string(number / (base * base)) + "." + std::to_string(number / base % base) + "." +
           std::to_string(number % base);
}

// "2.14" from Little CMS's 2140.
std::string LittleCmsVersion()
{
    // 2140 / 1000 is 2 and 2140 / 10 % 100 is 14; the last digit is dropped.
    const int number = cmsGetEncodedCMMversion();
    return std::to_string(number / 1000) + "." + std::to_string(number / 10 % 100);
}

struct LibraryEntry {
    // A plain function pointer, to which lambdas without captures convert, so the table can be
    // constexpr.
    const char* name;
    std::string (*version)();
};

// One line per linked library.
constexpr LibraryEntry kCoreLibraries[] = {
    {"libjpeg-turbo", JpegTurboVersion},
    {"libtiff", TiffVersion},
    {"zlib", [] { return std::string(zlibVersion()); }},
    {"libdeflate", [] { return std::string(LIBDEFLATE_VERSION_STRING); }},
    {"Lua", LuaVersion},
    {"Little CMS", LittleCmsVersion},
    {"libheif", [] {
         const char* version = HeifLibraryVersion();
         return std::string(version ? version : "not loaded");
     }},
    {"libwebp", [] { return PackedVersion(static_cast<unsigned>(WebPGetDecoderVersion()), 256); }},
    {"libjxl", [] {
         // Zero stands for a library that is not loaded, so it must not reach PackedVersion, which
         // would print "0.0.0".
         const std::uint32_t number = JxlLibraryVersionNumber();
         return number ? PackedVersion(number, 1000) : std::string("not loaded");
     }},
    {"giflib", [] {
         return std::to_string(GIFLIB_MAJOR) + "." + std::to_string(GIFLIB_MINOR) + "." +
                std::to_string(GIFLIB_RELEASE);
     }},
    {"LibRaw", [] {
         const char* version = RawLibraryVersion();
         return std::string(version ? version : "not loaded");
     }},
};

} // namespace

std::vector<LibraryVersion> CoreLibraryVersions()
{
    std::vector<LibraryVersion> versions;
    for (const LibraryEntry& library : kCoreLibraries)
        versions.push_back({library.name, library.version()});
    return versions;
}

std::string PlavenorBuildDate()
{
    // __DATE__ is "Mmm dd yyyy", the day padded with a space.
    const std::string date = __DATE__;
    // "Mar" is found at 6, and 6 / 3 + 1 is month 3. Only the first letter of each name is a
    // capital, so a match cannot start inside another name.
    const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const std::size_t month = months.find(date.substr(0, 3)) / 3 + 1;
    std::string day = date.substr(4, 2);
    if (day[0] == ' ')
        day[0] = '0';
    return date.substr(7, 4) + (month < 10 ? "-0" : "-") + std::to_string(month) + "-" + day;
}
