/*
 * Supplies the pieces of text that CLI11 assembles into the help page: usage, description, groups,
 * option names and footer. Wrapping goes through WrapText, which ends each line with a newline, so
 * the callers decide whether that last newline stays.
 */
#include "cli/BatchHelpFormatter.h"

#include <sstream>

BatchHelpFormatter::BatchHelpFormatter() { column_width(kNameColumnWidth); }

std::string BatchHelpFormatter::make_group(std::string group, bool positional,
                                           std::vector<const CLI::Option*> options) const
{
    // One blank line between groups, which make_groups already puts there.
    std::string text = group + ":\n";
    for (const CLI::Option* option : options)
        text += make_option(option, positional);
    return text;
}

std::string BatchHelpFormatter::make_description(const CLI::App*) const
{
    // make_usage prints the description after the usage line.
    return {};
}

std::string BatchHelpFormatter::make_usage(const CLI::App* app, std::string name) const
{
    // WrapText already ends the description's last line, so the extra newline leaves a blank line
    // before the first group.
    return "Usage: " + name + " [options] [--] FILE|FOLDER...\n" + WrapText(app->get_description(), kHelpWidth) + "\n";
}

std::string BatchHelpFormatter::make_footer(const CLI::App* app) const
{
    return WrapText(app->get_footer(), kHelpWidth);
}

// Takes only the first short and first long name: "-o, --output-dir" with both, "--name" or "-C"
// with one.
std::string BatchHelpFormatter::make_option_name(const CLI::Option* option, bool) const
{
    std::string name;
    if (!option->get_snames().empty())
        name = "-" + option->get_snames().front();
    if (!option->get_lnames().empty())
        name += (name.empty() ? "--" : ", --") + option->get_lnames().front();
    return name;
}

std::string BatchHelpFormatter::make_option_opts(const CLI::Option* option) const
{
    // A type size of zero marks a switch, which has no value to show.
    if (option->get_type_size() == 0 || option->get_type_name().empty())
        return {};
    return " " + option->get_type_name();
}

std::string BatchHelpFormatter::make_option_desc(const CLI::Option* option) const
{
    // 80 - 32 leaves 48 columns for the description.
    std::string wrapped = WrapText(option->get_description(), kHelpWidth - kNameColumnWidth);
    // format_help indents the lines after each '\n'; the last needs none.
    if (!wrapped.empty())
        wrapped.pop_back();
    return wrapped;
}

// Fills each line greedily: with a width of 10, "one two three" breaks after "two", since 7 + 1 +
// 5 is over 10. Runs of spaces shrink to one, a blank paragraph stays as an empty line, and empty
// text gives an empty string.
std::string WrapText(const std::string& text, std::size_t width)
{
    std::string wrapped;
    std::istringstream paragraphs(text);
    for (std::string paragraph; std::getline(paragraphs, paragraph);) {
        std::istringstream words(paragraph);
        std::string line;
        for (std::string word; words >> word;) {
            if (!line.empty() && line.size() + 1 + word.size() > width) {
                wrapped += line + '\n';
                line.clear();
            }
            line += (line.empty() ? "" : " ") + word;
        }
        wrapped += line + '\n';
    }
    return wrapped;
}
