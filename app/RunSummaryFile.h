#pragma once

#include <string>

// Writes a run's summary (its manifest, its gallery page) to `path` whole or
// not at all, replacing what is there. Unlike the outputs it is written even
// after an interrupt, since it then tells what was done. False, with
// `failure` set to a reason naming the file, when it could not be written.
bool WriteRunSummaryFile(const std::string& path, const std::string& text, std::string& failure);
