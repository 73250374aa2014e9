/*
 * Checks the tree that ListDirectory builds from a folder on disk and the names that
 * FillScriptList offers from the scripts folder. The fixture lays out a small scripts folder in a
 * temporary directory and makes that the working directory, so the relative path "scripts"
 * resolves there. The system may return entries in any order, so results are looked up by name or
 * sorted before they are compared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "script/ListDirectory.h"
#include "script/ScriptList.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using Attributes = std::vector<std::pair<std::string, std::string>>;

// Keeps the node's order, so the comparisons below also fix that "path" comes before "name" and
// "name" before "size".
Attributes AttributesOf(const CTreeNode& node)
{
    Attributes attributes;
    for (const CTreeAttribute& attribute : node.GetAttributes())
        attributes.emplace_back(attribute.key, attribute.value);
    return attributes;
}

// The children by their "name" attribute; the listing order is the system's.
std::map<std::string, const CTreeNode*> ChildrenByName(const CTreeNode& node)
{
    // The pointers lead to the node's own children, so the map is of use only while the node
    // lives.
    std::map<std::string, const CTreeNode*> children;
    for (std::size_t i = 0; i < node.GetChildCount(); ++i) {
        const CTreeNode* child = node.GetChild(i);
        EXPECT_EQ(child->GetParent(), &node);
        children[child->FindAttribute("name")->value] = child;
    }
    return children;
}

std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// scripts/ with a.lua (5 bytes), b.txt, c.lua.bak, A.LUA, notes.lua.txt, a
// FIFO named pipe.lua, and the subfolder tools/ holding x.lua and y.txt.
class ListDirectoryTest : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(directory.Path() / "scripts" / "tools");
        WriteBytes(directory.File("scripts/a.lua"), {'x', '=', '1', '\n', '\n'});
        for (const char* name : {"b.txt", "c.lua.bak", "A.LUA", "notes.lua.txt", "tools/x.lua", "tools/y.txt"})
            WriteBytes(directory.File(std::string("scripts/") + name), {});
        // Its name passes the ".lua" filter but it is not a regular file, so no listing may show
        // it.
        ASSERT_EQ(mkfifo(directory.File("scripts/pipe.lua").c_str(), 0600), 0);
    }

    TemporaryDirectory directory;
    // Declared after the directory because it uses its path, and so destroyed before it.
    ScopedWorkingDirectory cwd{directory.Path()};
};

// The filter is a case-sensitive search anywhere in the name, not a test of the extension:
// c.lua.bak and notes.lua.txt pass, A.LUA does not. Folders skip the filter, and at depth 0 they
// are listed but not opened.
TEST_F(ListDirectoryTest, DepthZeroListsFilesThatPassTheFilterAndEverySubfolder)
{
    CTreeNode node;
    ListDirectory(node, "scripts", ".lua", 0);
    EXPECT_EQ(node.GetName(), "dir");
    EXPECT_EQ(AttributesOf(node), (Attributes{{"path", "scripts"}}));

    const auto children = ChildrenByName(node);
    ASSERT_EQ(children.size(), 4u);
    struct Case {
        std::string name;
        std::string nodeName;
        Attributes attributes;
    };
    const std::vector<Case> cases{
        {"a.lua", "file", {{"name", "a.lua"}, {"size", "5"}}},
        {"c.lua.bak", "file", {{"name", "c.lua.bak"}, {"size", "0"}}},
        {"notes.lua.txt", "file", {{"name", "notes.lua.txt"}, {"size", "0"}}},
        {"tools", "dir", {{"path", "scripts/tools"}, {"name", "tools"}}},
    };
    for (const Case& test : cases) {
        ASSERT_TRUE(children.count(test.name)) << test.name;
        const CTreeNode& child = *children.at(test.name);
        EXPECT_EQ(child.GetName(), test.nodeName);
        EXPECT_EQ(AttributesOf(child), test.attributes);
        EXPECT_EQ(child.GetChildCount(), 0u);
    }
}

TEST_F(ListDirectoryTest, EmptyFilterKeepsEveryRegularFile)
{
    CTreeNode node;
    ListDirectory(node, "scripts", "", 0);
    std::vector<std::string> names;
    // The map iterates in key order, so the names arrive sorted, capitals first.
    for (const auto& [name, child] : ChildrenByName(node))
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"A.LUA", "a.lua", "b.txt", "c.lua.bak", "notes.lua.txt", "tools"}));
}

TEST_F(ListDirectoryTest, DepthOneListsSubfoldersWithoutASecondPath)
{
    CTreeNode node;
    ListDirectory(node, "scripts", ".lua", 1);
    // The map is a temporary, but the reference leads to a child of node and outlasts it.
    const CTreeNode& tools = *ChildrenByName(node).at("tools");
    EXPECT_EQ(tools.GetName(), "dir");
    EXPECT_EQ(AttributesOf(tools), (Attributes{{"path", "scripts/tools"}, {"name", "tools"}}));
    const auto inside = ChildrenByName(tools);
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(AttributesOf(*inside.at("x.lua")), (Attributes{{"name", "x.lua"}, {"size", "0"}}));
}

TEST_F(ListDirectoryTest, KeepsEarlierChildrenAndPathAndDescendsIntoThem)
{
    CTreeNode node;
    node.AppendAttribute("path", "elsewhere");
    CTreeNode earlier;
    earlier.SetName("dir");
    earlier.AppendAttribute("path", "scripts/tools");
    earlier.AppendAttribute("name", "earlier");
    node.AppendChild(earlier);
    CTreeNode withoutPath;
    withoutPath.SetName("dir");
    withoutPath.AppendAttribute("name", "nowhere");
    node.AppendChild(withoutPath);

    ListDirectory(node, "scripts", ".lua", 1);
    EXPECT_EQ(AttributesOf(node), (Attributes{{"path", "elsewhere"}}));
    // Two earlier children plus three files and tools. The listing descends into earlier children
    // too: the first has a path and gains x.lua, the second has none and stays empty.
    ASSERT_EQ(node.GetChildCount(), 6u);
    EXPECT_EQ(node.GetChild(0)->FindAttribute("name")->value, "earlier");
    EXPECT_EQ(node.GetChild(0)->GetChildCount(), 1u);
    EXPECT_EQ(node.GetChild(1)->GetChildCount(), 0u);
}

TEST_F(ListDirectoryTest, MissingFolderLeavesTheNodeAsItWas)
{
    CTreeNode node;
    node.SetName("untouched");
    // The node gets its name and path only when the folder can be read, whatever the depth.
    ListDirectory(node, "no-such-folder", ".lua", 3);
    EXPECT_EQ(node.GetName(), "untouched");
    EXPECT_TRUE(node.GetAttributes().empty());
    EXPECT_EQ(node.GetChildCount(), 0u);
}

TEST_F(ListDirectoryTest, ScriptListOffersLuaFilesAndSubfolders)
{
    EXPECT_EQ(Sorted(FillScriptList()), (std::vector<std::string>{"a.lua", "c.lua.bak", "notes.lua.txt", "tools"}));
}

// Does without the fixture, which would create the folder whose absence is tested first.
TEST(ScriptListTest, EmptyWithoutAScriptsFolder)
{
    TemporaryDirectory directory;
    ScopedWorkingDirectory cwd(directory.Path());
    EXPECT_TRUE(FillScriptList().empty());
    fs::create_directory(directory.Path() / "scripts");
    EXPECT_TRUE(FillScriptList().empty());
}

} // namespace
