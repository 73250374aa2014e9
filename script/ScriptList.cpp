/*
 * Lists a folder's scripts by filling a CTreeNode and collecting its children's "name" attributes.
 */
#include "script/ScriptList.h"

#include "script/ListDirectory.h"

std::vector<std::string> FillScriptList(const std::string& folder)
{
    CTreeNode scripts;
    ListDirectory(scripts, folder, ".lua", 0);
    std::vector<std::string> names;
    // A child without a "name" is skipped.
    for (std::size_t i = 0; i < scripts.GetChildCount(); ++i)
        if (const CTreeAttribute* name = scripts.GetChild(i)->FindAttribute("name"))
            names.push_back(name->value);
    return names;
}
