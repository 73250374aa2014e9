/*
 * Turns the paths given to a job into a flat list of files, each with the subfolder its output
 * goes to. ExpandBatchSources takes the arguments first and the listed paths after them, passes
 * plain files through and replaces each folder by the images found in it. The shard is asked about
 * each file before it is added. Problems and notices are gathered beside the files, so an
 * unreadable or empty folder does not end the expansion.
 */
#include "app/BatchSources.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/ImageFolderWalk.h"

namespace fs = std::filesystem;

namespace {

bool IsFolder(const std::string& path)
{
    // A path that cannot be looked up counts as no folder, so it goes on as a file.
    std::error_code ignored;
    return fs::is_directory(path, ignored);
}

// The name a folder argument's outputs go under: its last part, also for
// "photos/2023/", "." or "..".
std::string OwnName(const std::string& folder)
{
    std::error_code ignored;
    // Normalising keeps a trailing slash, which leaves the last part empty: "photos/2023/" needs
    // its parent path, "photos/2023", to give "2023".
    fs::path path = fs::path(folder).lexically_normal();
    if (!path.has_filename())
        path = path.parent_path();
    if (path.filename() == "." || path.filename() == "..")
        path = fs::weakly_canonical(fs::absolute(path, ignored), ignored);
    return path.filename().string();
}

std::string JoinFolders(const std::string& first, const std::string& second)
{
    // With one part empty the other is returned without a slash, so no result starts or ends with
    // a stray one.
    if (first.empty() || second.empty())
        return first + second;
    return first + '/' + second;
}

// A listed relative path's folder, when it stays below the working
// directory; "" for a bare name, an absolute path or one that climbs out.
std::string ListedFolder(const std::string& path)
{
    const fs::path normal = fs::path(path).lexically_normal();
    if (normal.is_absolute())
        return {};
    const fs::path folder = normal.parent_path();
    // After normalising, ".." is left just where the path really climbs out: "a/../b/c.jpg" gives
    // "b", while "../b/c.jpg" gives "".
    if (std::any_of(folder.begin(), folder.end(), [](const fs::path& part) { return part == ".."; }))
        return {};
    return folder.string();
}

std::string NoImagesNotice(const std::string& folder, const ImageFolderContents& found, bool recursive)
{
    std::string notice = "no image files in " + folder;
    if (found.hasSubfolders && !recursive)
        notice += "; use -r for its subfolders";
    return notice;
}

} // namespace

BatchSources ExpandBatchSources(const std::vector<std::string>& arguments, const std::vector<std::string>& listed,
                                bool recursive, const std::string& outputFolder, const SourceShard& shard)
{
    std::vector<std::string> paths = arguments;
    paths.insert(paths.end(), listed.begin(), listed.end());
    // Counted over arguments and listed paths together, since both can name folders whose contents
    // would otherwise mix in one output tree.
    const bool folderOfItsOwn = recursive && std::count_if(paths.begin(), paths.end(), IsFolder) > 1;
    BatchSources sources;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string& path = paths[i];
        if (!IsFolder(path)) {
            if (!shard.Keeps(fs::path(path).lexically_normal().generic_string()))
                continue;
            // Both lists grow together here and below, so an index means the same file in each.
            sources.files.push_back(path);
            sources.subfolders.push_back(recursive && i >= arguments.size() ? ListedFolder(path) : std::string());
            continue;
        }
        ImageFolderContents found = FindImageFiles(path, recursive, outputFolder);
        if (found.files.empty() && found.problems.empty())
            sources.notices.push_back(NoImagesNotice(path, found, recursive));
        const std::string ownName = folderOfItsOwn ? OwnName(path) : std::string();
        for (FoundImageFile& file : found.files) {
            // The key leaves out the folder's own name, so a file's share does not change when
            // another folder is given beside this one.
            if (!shard.Keeps(JoinFolders(file.subfolder, fs::path(file.path).filename().string())))
                continue;
            sources.files.push_back(std::move(file.path));
            sources.subfolders.push_back(JoinFolders(ownName, file.subfolder));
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
