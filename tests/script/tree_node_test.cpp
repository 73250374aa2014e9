/*
 * Checks the tree node's names, attributes and children, and above all its parent pointers. Nodes
 * are built by value and handed to AppendChild, so a node's address changes as lists grow and
 * trees are copied or moved. ExpectParentLinks walks a whole tree after each such step to catch a
 * child still pointing at an old address.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/TreeNode.h"

namespace {

// Checks that every node below `node` points back at the node holding it.
void ExpectParentLinks(const CTreeNode& node)
{
    for (std::size_t i = 0; i < node.GetChildCount(); ++i) {
        const CTreeNode* child = node.GetChild(i);
        // Addresses are compared, not names, so a link to an equal copy of the parent fails.
        EXPECT_EQ(child->GetParent(), &node) << child->GetName();
        ExpectParentLinks(*child);
    }
}

CTreeNode NamedNode(const std::string& name)
{
    CTreeNode node;
    node.SetName(name);
    return node;
}

TEST(TreeNodeTest, EmptyNodeHasNothing)
{
    const CTreeNode node;
    EXPECT_TRUE(node.GetName().empty());
    EXPECT_TRUE(node.GetValue().empty());
    EXPECT_TRUE(node.GetAttributes().empty());
    EXPECT_EQ(node.GetChildCount(), 0u);
    EXPECT_EQ(node.GetParent(), nullptr);
    EXPECT_EQ(node.GetChild(0), nullptr);
    EXPECT_EQ(node.FindAttribute("path"), nullptr);
}

TEST(TreeNodeTest, FindAttributeReturnsTheFirstOfRepeatedKeys)
{
    CTreeNode node;
    node.AppendAttribute("path", "first");
    node.AppendAttribute("name", "x");
    node.AppendAttribute("path", "second");
    // ASSERT ends the test on null, before the next line dereferences the result.
    ASSERT_NE(node.FindAttribute("path"), nullptr);
    EXPECT_EQ(node.FindAttribute("path")->value, "first");
    EXPECT_EQ(node.FindAttribute("name")->value, "x");
    // Keys are matched by exact letter case, and the repeated key stays in the list, which makes
    // three attributes.
    EXPECT_EQ(node.FindAttribute("Path"), nullptr);
    EXPECT_EQ(node.GetAttributes().size(), 3u);
}

TEST(TreeNodeTest, ParentLinksSurviveGrowthCopiesAndMoves)
{
    CTreeNode root = NamedNode("root");
    // Enough children to reallocate the list several times, each with its own child.
    for (int i = 0; i < 40; ++i) {
        // The reference is used only within this pass, because the next append to `root` may move
        // its children.
        CTreeNode& child = root.AppendChild(NamedNode("child" + std::to_string(i)));
        child.AppendChild(NamedNode("grandchild"));
        child.AppendAttribute("index", std::to_string(i));
    }
    ASSERT_EQ(root.GetChildCount(), 40u);
    // Index 40 is one past the last child and gives null, not an out-of-range read.
    EXPECT_EQ(root.GetChild(40), nullptr);
    EXPECT_EQ(root.GetChild(39)->FindAttribute("index")->value, "39");
    ExpectParentLinks(root);

    CTreeNode copy(root);
    EXPECT_EQ(copy.GetChildCount(), 40u);
    EXPECT_EQ(copy.GetChild(7)->GetChild(0)->GetName(), "grandchild");
    ExpectParentLinks(copy);
    // The source is checked again, since a copy must not redirect the original's links to itself.
    ExpectParentLinks(root);

    CTreeNode assigned;
    assigned = copy;
    ExpectParentLinks(assigned);
    CTreeNode moved(std::move(copy));
    ExpectParentLinks(moved);
    CTreeNode moveAssigned;
    moveAssigned = std::move(moved);
    ExpectParentLinks(moveAssigned);
    EXPECT_EQ(moveAssigned.GetChild(39)->FindAttribute("index")->value, "39");
}

TEST(TreeNodeTest, CopyKeepsTheParentOfTheNodeCopied)
{
    CTreeNode root = NamedNode("root");
    CTreeNode& child = root.AppendChild(NamedNode("child"));
    const CTreeNode copy(child);
    // The copy names `root` as its parent although it is not in the list of `root`.
    EXPECT_EQ(copy.GetParent(), &root);
    // Appending a node makes the list's owner its parent, whatever it had.
    CTreeNode other = NamedNode("other");
    const CTreeNode& appended = other.AppendChild(copy);
    EXPECT_EQ(appended.GetParent(), &other);
}

} // namespace
