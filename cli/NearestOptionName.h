#pragma once

#include <string>
#include <vector>

// The known option name a mistyped long option most likely meant: the first
// known name that starts with `typed` ("--recur" -> "--recursive"), else the
// one fewest single-character edits away (insert, delete, replace, swap two
// neighbours), as long as that is at most a third of the name's length (at
// least 1). Empty when nothing is that close, and for short options ("-x"),
// whose one letter says too little to guess from.
std::string NearestOptionName(const std::string& typed, const std::vector<std::string>& known);
