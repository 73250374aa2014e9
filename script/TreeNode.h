#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "script/TreeAttribute.h"

// A general tree of named nodes with text attributes. A node owns its
// attributes and its children, which it holds by value in insertion order;
// every child points back at the node that holds it, also after the children
// list has grown or the tree has been copied or moved.
class CTreeNode {
public:
    CTreeNode() = default;
    // Copies name, value, attributes and all children; the copy's children
    // point at the copy, the copy itself has the parent of `other`.
    CTreeNode(const CTreeNode& other);
    CTreeNode(CTreeNode&& other) noexcept;
    CTreeNode& operator=(const CTreeNode& other);
    CTreeNode& operator=(CTreeNode&& other) noexcept;
    ~CTreeNode() = default;

    const std::string& GetName() const { return name; }
    void SetName(std::string newName) { name = std::move(newName); }
    // Free text; the directory listing leaves it empty.
    const std::string& GetValue() const { return value; }
    const CTreeNode* GetParent() const { return parent; }

    // Appends a copy of `child`, whose parent becomes this node; returns the copy.
    CTreeNode& AppendChild(const CTreeNode& child);
    std::size_t GetChildCount() const { return children.size(); }
    // The child at `index`, or null when the index is not below the count.
    CTreeNode* GetChild(std::size_t index);
    const CTreeNode* GetChild(std::size_t index) const;

    void AppendAttribute(std::string key, std::string attributeValue);
    // The first attribute with `key`, or null.
    const CTreeAttribute* FindAttribute(const std::string& key) const;
    const std::vector<CTreeAttribute>& GetAttributes() const { return attributes; }

private:
    // Points every child back at this node.
    void AdoptChildren();

    std::string name;
    std::string value;
    std::vector<CTreeAttribute> attributes;
    std::vector<CTreeNode> children;
    CTreeNode* parent = nullptr;
};
