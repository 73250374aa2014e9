#include "app/BatchSources.h"

#include <filesystem>
#include <system_error>

#include "app/ImageFolderWalk.h"

BatchSources ExpandBatchSources(const std::vector<std::string>& paths, bool recursive)
{
    BatchSources sources;
    for (const std::string& path : paths) {
        std::error_code ignored;
        if (!std::filesystem::is_directory(path, ignored)) {
            sources.files.push_back(path);
            sources.subfolders.emplace_back();
            continue;
        }
        ImageFolderContents found = FindImageFiles(path, recursive);
        for (FoundImageFile& file : found.files) {
            sources.files.push_back(std::move(file.path));
            sources.subfolders.push_back(std::move(file.subfolder));
        }
        sources.problems.insert(sources.problems.end(), found.problems.begin(), found.problems.end());
    }
    return sources;
}

std::vector<std::string> ReadPathList(std::istream& list, char separator)
{
    std::vector<std::string> paths;
    for (std::string path; std::getline(list, path, separator);)
        if (!path.empty())
            paths.push_back(std::move(path));
    return paths;
}
