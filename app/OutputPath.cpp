#include "app/OutputPath.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

std::string_view SourceNameStem(std::string_view sourcePath)
{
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
                             std::string_view extension)
{
    std::string path = OutputFolderFor(placement, index);
    if (!path.empty() && path.back() != '/')
        path += '/';
    const std::string_view stem = SourceNameStem(sourcePath);
    const std::string_view pattern =
        placement.nameTemplate.empty() ? std::string_view("%s") : std::string_view(placement.nameTemplate);
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        if (pattern.compare(at, 2, "%s") == 0) {
            path += stem;
            ++at;
        } else {
            path += pattern[at];
        }
    }
    path += '.';
    path += extension;
    return path;
}

bool CreateOutputFolders(const OutputPlacement& placement, std::size_t fileCount, std::string& failure)
{
    std::set<std::string> folders;
    if (!placement.folder.empty())
        folders.insert(placement.folder);
    for (std::size_t index = 0; index < std::min(fileCount, placement.subfolders.size()); ++index)
        if (!placement.subfolders[index].empty())
            folders.insert(OutputFolderFor(placement, index));
    for (const std::string& folder : folders) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) {
            failure = "cannot create output folder '" + folder + "': " + error.message();
            return false;
        }
    }
    return true;
}
