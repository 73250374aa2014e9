#pragma once

#include <string>

// A text attribute of a tree node. Keys may repeat within one node.
struct CTreeAttribute {
    std::string key;
    std::string value;
};
