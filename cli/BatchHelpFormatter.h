#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

// Lays out plavenor-batch's --help: the usage line and the program's
// description first, then each group of options with its heading, one
// option a line as "-s, --long VALUE" followed by its description, every
// line wrapped to fit `kHelpWidth` columns. An option's extra long names
// (other spellings) stay out of the name column; its description mentions
// them.
class BatchHelpFormatter : public CLI::Formatter {
public:
    static constexpr std::size_t kHelpWidth = 80;
    static constexpr std::size_t kNameColumnWidth = 32;

    BatchHelpFormatter();

    std::string make_group(std::string group, bool positional, std::vector<const CLI::Option*> options) const override;
    std::string make_description(const CLI::App* app) const override;
    std::string make_usage(const CLI::App* app, std::string name) const override;
    std::string make_footer(const CLI::App* app) const override;
    std::string make_option_name(const CLI::Option* option, bool positional) const override;
    std::string make_option_opts(const CLI::Option* option) const override;
    std::string make_option_desc(const CLI::Option* option) const override;
};

// `text` with each paragraph (lines ended by '\n') broken at spaces into
// lines of at most `width` characters; a word longer than that stays whole.
std::string WrapText(const std::string& text, std::size_t width);
