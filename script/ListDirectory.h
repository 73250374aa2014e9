#pragma once

#include <string>

#include "script/TreeNode.h"

// Lists the folder `path` (no trailing separator) into `node`, after any
// children it already has, in the order the system reports the entries:
//  - the node becomes "dir" and gets ("path", path) unless it has a "path";
//  - a subfolder (not "." or "..") becomes a "dir" child with ("path",
//    path/name) and ("name", name);
//  - a regular file whose full path contains `filter` (a case-sensitive
//    substring; empty keeps every file) becomes a "file" child with
//    ("name", name) and ("size", decimal bytes);
//  - other entries (sockets, devices, broken links) are skipped.
// Links are followed. With depth above 0, every "dir" child that has a
// "path" (also those held before the call) is listed in turn with depth - 1.
// A folder that cannot be read leaves the node as it was.
void ListDirectory(CTreeNode& node, const std::string& path, const std::string& filter, unsigned depth);
