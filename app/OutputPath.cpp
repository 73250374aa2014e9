/*
 * Turns a job's placement settings into folders and file paths, and prepares those folders on
 * disk. WantedOutputPath joins the folder from OutputFolderFor, the stem from SourceNameStem and
 * the expanded name template. Both functions that touch the disk walk the folder set built by
 * OutputFolders. Creation has to come before the writability check, since a probe file cannot be
 * made in a missing folder.
 */
#include "app/OutputPath.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

std::string_view SourceNameStem(std::string_view sourcePath)
{
    // Cutting the folders off first keeps their dots from counting: "v1.2/scan" gives "scan". A
    // leading dot does count, so ".hidden" gives an empty stem. The result points into sourcePath
    // and must not outlive it.
    const std::size_t separator = sourcePath.find_last_of("/\\");
    std::string_view file = separator == std::string_view::npos ? sourcePath : sourcePath.substr(separator + 1);
    const std::size_t dot = file.find_last_of('.');
    return dot == std::string_view::npos ? file : file.substr(0, dot);
}

std::string OutputFolderFor(const OutputPlacement& placement, std::size_t index)
{
    std::string folder = placement.folder;
    if (index < placement.subfolders.size() && !placement.subfolders[index].empty()) {
        if (!folder.empty() && folder.back() != '/')
            folder += '/';
        folder += placement.subfolders[index];
    }
    return folder;
}

std::string WantedOutputPath(const OutputPlacement& placement, std::size_t index, std::string_view sourcePath,
                             std::string_view extension, const OutputPicture* picture)
{
    std::string path = OutputFolderFor(placement, index);
    if (!path.empty() && path.back() != '/')
        path += '/';
    const std::string_view stem = SourceNameStem(sourcePath);
    const std::string_view pattern =
        placement.nameTemplate.empty() ? std::string_view("%s") : std::string_view(placement.nameTemplate);
    // A single pass over the pattern, so a "%s" inside the source's own name is not expanded
    // again. A '%' that starts no known token is copied alone and the next character is read
    // afresh: "%%s" for a.png gives "%a".
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        const char token = at + 1 < pattern.size() && pattern[at] == '%' ? pattern[at + 1] : '\0';
        if (token == 's') {
            path += stem;
            ++at;
        } else if (picture && (token == 'w' || token == 'h' || token == 'W' || token == 'H')) {
            const std::uint32_t side = token == 'w'   ? picture->width
                                       : token == 'h' ? picture->height
                                       : token == 'W' ? picture->boxWidth
                                                      : picture->boxHeight;
            path += std::to_string(side);
            ++at;
        } else {
            path += pattern[at];
        }
    }
    path += '.';
    path += extension;
    return path;
}

std::string NameTemplateForBoxes(const std::string& nameTemplate, std::size_t boxCount)
{
    if (boxCount < 2)
        return nameTemplate;
    for (const char* token : {"%w", "%h", "%W", "%H"})
        if (nameTemplate.find(token) != std::string::npos)
            return nameTemplate;
    return (nameTemplate.empty() ? std::string("%s") : nameTemplate) + "-%Wx%H";
}

namespace {

// Every folder the outputs of a job of `fileCount` files go into; "" is the
// working directory.
std::set<std::string> OutputFolders(const OutputPlacement& placement, std::size_t fileCount)
{
    // A set, so that files sharing a subfolder have it created or probed once.
    std::set<std::string> folders{placement.folder};
    for (std::size_t index = 0; index < std::min(fileCount, placement.subfolders.size()); ++index)
        folders.insert(OutputFolderFor(placement, index));
    return folders;
}

} // namespace

bool CreateOutputFolders(const OutputPlacement& placement, std::size_t fileCount, std::string& failure)
{
    std::set<std::string> folders = OutputFolders(placement, fileCount);
    folders.erase("");
    for (const std::string& folder : folders) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        // Only the error code tells failure: create_directories also returns false for a folder
        // that exists already.
        if (error) {
            failure = "cannot create output folder '" + folder + "': " + error.message();
            return false;
        }
    }
    return true;
}

bool CheckOutputFoldersWritable(const OutputPlacement& placement, std::size_t fileCount, std::string& failure)
{
    for (const std::string& folder : OutputFolders(placement, fileCount)) {
        // The '/' is left out for the working directory, as it would turn the probe into a file in
        // the root directory.
        std::string probe = (folder.empty() ? std::string() : folder + '/') + ".plavenor-probe-XXXXXX";
        // mkostemp overwrites the X's in place, so afterwards probe holds the real name that
        // unlink needs.
        const int descriptor = mkostemp(probe.data(), O_CLOEXEC);
        if (descriptor < 0) {
            failure = "cannot write to output folder '" + (folder.empty() ? std::string(".") : folder) +
                      "': " + std::strerror(errno);
            return false;
        }
        close(descriptor);
        unlink(probe.c_str());
    }
    return true;
}
