#pragma once

#include <string>
#include <vector>

// A library the program is built on and the version in use: what the library
// reports at run time where it can, else what its headers said at compile
// time.
struct LibraryVersion {
    std::string name;
    std::string version;
};

// The libraries the core links, in a fixed order (libjpeg-turbo, libtiff,
// zlib, Lua). The window adds Qt, which the core does not use.
std::vector<LibraryVersion> CoreLibraryVersions();

// The date this file was compiled with the rest of the build, as YYYY-MM-DD.
std::string PlavenorBuildDate();
