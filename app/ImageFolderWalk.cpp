#include "app/ImageFolderWalk.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

#include "formats/FileBytes.h"
#include "formats/FormatTable.h"
#include "formats/RawSignature.h"

namespace fs = std::filesystem;

namespace {

// The format table's reading rule, with the name rules applied to the file's
// own name so that a folder called "x.png" does not make its files images.
// The name is tried first: a file it names an image is one whatever its
// content, and is then never opened.
bool IsImageFile(const std::string& path, const std::string& name)
{
    if (FindFormatByExtension(name) || FindFormatBySearchText(name))
        return true;
    std::array<std::uint8_t, kRawSignatureBytes> head{};
    const long got = ReadFileHead(path, head.data(), head.size());
    return got > 0 && FindFormatBySignature(head.data(), static_cast<std::size_t>(got));
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + '/' + name;
}

class FolderWalk {
public:
    FolderWalk(bool walkSubfolders, const std::string& skipFolder) : recursive(walkSubfolders)
    {
        std::error_code error;
        if (!skipFolder.empty() && fs::is_directory(skipFolder, error))
            skipped = fs::path(skipFolder);
    }

    void Walk(const std::string& folder, const std::string& subfolder)
    {
        std::vector<std::pair<std::string, fs::file_type>> names;
        std::error_code error;
        fs::directory_iterator entries(folder, error);
        for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
            std::string name = entries->path().filename().string();
            if (!name.starts_with('.'))
                names.emplace_back(std::move(name), OwnType(*entries));
        }
        if (error) {
            contents.problems.push_back("cannot read folder '" + folder + "': " + error.message());
            return;
        }
        std::sort(names.begin(), names.end());
        for (const auto& [name, type] : names)
            Visit(JoinPath(folder, name), name, type, subfolder);
    }

    ImageFolderContents contents;

private:
    // The entry's own type, a link itself when it is one; from what reading
    // the folder told where the file system tells it, so that a large
    // folder costs no call per entry.
    static fs::file_type OwnType(const fs::directory_entry& entry)
    {
        std::error_code error;
        if (entry.is_symlink(error))
            return fs::file_type::symlink;
        if (entry.is_directory(error))
            return fs::file_type::directory;
        if (entry.is_regular_file(error))
            return fs::file_type::regular;
        return entry.status(error).type();
    }

    void Visit(const std::string& path, const std::string& name, fs::file_type ownType, const std::string& subfolder)
    {
        std::error_code error;
        const fs::file_status own(ownType);
        if (fs::is_directory(own)) {
            if (subfolder.empty())
                contents.hasSubfolders = true;
            if (recursive && !IsSkipped(path))
                Walk(path, JoinPath(subfolder, name));
            return;
        }
        // A link counts only when it leads to a regular file; FIFOs and
        // devices are never opened, since reading them could block.
        const fs::file_status target = fs::is_symlink(own) ? fs::status(path, error) : own;
        if (fs::is_regular_file(target) && IsImageFile(path, name))
            contents.files.push_back({path, subfolder});
    }

    bool IsSkipped(const std::string& path) const
    {
        std::error_code error;
        return skipped && fs::equivalent(path, *skipped, error);
    }

    bool recursive;
    std::optional<fs::path> skipped;
};

} // namespace

ImageFolderContents FindImageFiles(const std::string& folder, bool recursive, const std::string& skipFolder)
{
    FolderWalk walk(recursive, skipFolder);
    walk.Walk(folder, "");
    return std::move(walk.contents);
}
