#include "script/ScriptList.h"

#include "script/ListDirectory.h"

std::vector<std::string> FillScriptList()
{
    CTreeNode scripts;
    ListDirectory(scripts, "scripts", ".lua", 0);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < scripts.GetChildCount(); ++i)
        if (const CTreeAttribute* name = scripts.GetChild(i)->FindAttribute("name"))
            names.push_back(name->value);
    return names;
}
