#pragma once

#include <stdexcept>
#include <string>

// A catalogue that cannot be used as it is (damaged, from a newer version,
// not a catalogue at all), with the reason in words. It is left untouched.
class CatalogueRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
