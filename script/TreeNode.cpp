/*
 * Copies, moves and searches a tree whose nodes hold their children by value. A child's parent
 * link is a plain address, so whatever gives a node new children ends by pointing them back at it.
 */
#include "script/TreeNode.h"

#include <algorithm>

CTreeNode::CTreeNode(const CTreeNode& other)
    : name(other.name), value(other.value), attributes(other.attributes), children(other.children),
      parent(other.parent)
{
    // The copied children still carry the parent links of `other`'s children.
    AdoptChildren();
}

// Growing a children list moves its nodes; each moved node re-points its own
// children, so the parent links survive the reallocation.
CTreeNode::CTreeNode(CTreeNode&& other) noexcept
    : name(std::move(other.name)), value(std::move(other.value)), attributes(std::move(other.attributes)),
      children(std::move(other.children)), parent(other.parent)
{
    AdoptChildren();
}

CTreeNode& CTreeNode::operator=(const CTreeNode& other)
{
    if (this != &other) {
        // The copy is complete before this node changes, so a failed copy leaves it whole and
        // `other` may even be one of its descendants.
        CTreeNode copy(other);
        *this = std::move(copy);
    }
    return *this;
}

CTreeNode& CTreeNode::operator=(CTreeNode&& other) noexcept
{
    if (this != &other) {
        name = std::move(other.name);
        value = std::move(other.value);
        attributes = std::move(other.attributes);
        children = std::move(other.children);
        parent = other.parent;
        AdoptChildren();
    }
    return *this;
}

CTreeNode& CTreeNode::AppendChild(const CTreeNode& child)
{
    children.push_back(child);
    // Until here the copy has the parent that `child` had.
    children.back().parent = this;
    // The reference holds until the next append, which may move the children.
    return children.back();
}

CTreeNode* CTreeNode::GetChild(std::size_t index) { return index < children.size() ? &children[index] : nullptr; }

const CTreeNode* CTreeNode::GetChild(std::size_t index) const
{
    return index < children.size() ? &children[index] : nullptr;
}

void CTreeNode::AppendAttribute(std::string key, std::string attributeValue)
{
    attributes.push_back({std::move(key), std::move(attributeValue)});
}

const CTreeAttribute* CTreeNode::FindAttribute(const std::string& key) const
{
    // Keys can repeat; the earliest appended match wins.
    auto found = std::find_if(attributes.begin(), attributes.end(),
                              [&](const CTreeAttribute& attribute) { return attribute.key == key; });
    return found == attributes.end() ? nullptr : &*found;
}

void CTreeNode::AdoptChildren()
{
    for (CTreeNode& child : children)
        child.parent = this;
}
