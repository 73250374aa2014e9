/*
 * Builds a tree of a folder in two passes: the first appends a child for each subfolder and
 * matching file, the second recurses into the dir children while depth lasts. Disk queries report
 * through error codes, so a failing entry is passed over.
 */
#include "script/ListDirectory.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

void ListDirectory(CTreeNode& node, const std::string& path, const std::string& filter, unsigned depth)
{
    std::error_code error;
    fs::directory_iterator entries(path, error);
    // A failed open skips the listing only; children the node already held are still visited
    // below.
    if (!error) {
        node.SetName("dir");
        if (!node.FindAttribute("path"))
            node.AppendAttribute("path", path);
        // The iterator never reports "." and "..".
        for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
            const fs::directory_entry& entry = *entries;
            const std::string name = entry.path().filename().string();
            const std::string fullPath = path + "/" + name;
            // Kept apart from `error`, which ends the loop: one unreadable entry must not stop the
            // rest.
            std::error_code statusError;
            if (entry.is_directory(statusError)) {
                CTreeNode& child = node.AppendChild(CTreeNode());
                child.SetName("dir");
                child.AppendAttribute("path", fullPath);
                child.AppendAttribute("name", name);
            } else if (entry.is_regular_file(statusError)) {
                // A filter of "cat" keeps every file under "/cats", whatever its name.
                if (!filter.empty() && fullPath.find(filter) == std::string::npos)
                    continue;
                // Asked before the child is appended, so a failure leaves no half-filled node.
                const std::uintmax_t size = entry.file_size(statusError);
                if (statusError)
                    continue;
                CTreeNode& child = node.AppendChild(CTreeNode());
                child.SetName("file");
                child.AppendAttribute("name", name);
                child.AppendAttribute("size", std::to_string(size));
            }
        }
    }
    // Also keeps the unsigned depth - 1 below from wrapping around.
    if (depth == 0)
        return;
    // By index: listing a child appends to that child only, never to this
    // node, so the references stay valid.
    for (std::size_t i = 0; i < node.GetChildCount(); ++i) {
        CTreeNode& child = *node.GetChild(i);
        const CTreeAttribute* childPath = child.FindAttribute("path");
        if (child.GetName() == "dir" && childPath)
            ListDirectory(child, childPath->value, filter, depth - 1);
    }
}
