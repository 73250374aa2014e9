#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

// `text` as a test name: runs of anything but letters and digits become one
// '_', none at either end ("6000 x 4000 for 100 x 66" -> "6000_x_4000_for_100_x_66").
inline std::string TestNameFromText(const std::string& text)
{
    std::string name;
    for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name;
}

// Names each case of a parameterised suite after how its parameter prints
// (its PrintTo), for parameters that have no name of their own.
struct NameFromPrintedParam {
    template <typename Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& info) const
    {
        return TestNameFromText(::testing::PrintToString(info.param));
    }
};
