/*
 * Holds the plavenor-batch manual page to what the program itself says. The tests load the roff
 * source through ManualPageText() and look for headings and exit codes, then gather the option
 * names in BatchUsageText() and require each one in the page. A last test hands the unmodified
 * file to groff and expects silence. They share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/BatchOptions.h"
#include "support/CommandRunner.h"
#include "support/TestSupport.h"

namespace {

std::string ManualPagePath() { return TestDataPath("../../packaging/plavenor-batch.1"); }

// The page's source with roff's escaped dashes ("\-") as plain ones.
std::string ManualPageText()
{
    const std::vector<std::uint8_t> bytes = ReadBytes(ManualPagePath());
    std::string text(bytes.begin(), bytes.end());
    // Only the backslash goes, and the search resumes at the dash left in its place, so "\-\-name"
    // turns into "--name" in two steps.
    for (std::size_t at = text.find("\\-"); at != std::string::npos; at = text.find("\\-", at))
        text.erase(at, 1);
    return text;
}

TEST(ManualPageTest, HasEverySectionInOrder)
{
    const std::string page = ManualPageText();
    std::size_t previous = 0;
    for (const char* section : {".TH PLAVENOR-BATCH 1", ".SH NAME\nplavenor-batch - ", ".SH SYNOPSIS", ".SH DESCRIPTION",
                                ".SH OPTIONS", ".SH EXAMPLES", ".SH EXIT STATUS", ".SH SIGNALS", ".SH FILES",
                                ".SH ENVIRONMENT", ".SH SEE ALSO"}) {
        const std::size_t at = page.find(section);
        // Stops the test here, since npos kept as the previous position would fail each later
        // section too.
        ASSERT_NE(at, std::string::npos) << section;
        EXPECT_GE(at, previous) << section;
        previous = at;
    }
    const std::string exitStatus = page.substr(page.find(".SH EXIT STATUS"), page.find(".SH SIGNALS"));
    for (const char* status : {".B 0\n", ".B 1\n", ".B 2\n", "130", "143", "129", "SIGINT", "SIGTERM", "SIGHUP"})
        EXPECT_NE(exitStatus.find(status), std::string::npos) << status;
    EXPECT_NE(page.find("share/plavenor/scripts"), std::string::npos);
}

bool IsOptionCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; }

// The options named in `text`: words that start with a dash right after a
// space, comma, parenthesis or the start of a line, such as "-r" or "--name".
std::set<std::string> OptionNames(const std::string& text)
{
    std::set<std::string> names;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const bool afterSeparator = at == 0 || std::string_view(" ,(\n").find(text[at - 1]) != std::string::npos;
        const bool starts = text[at] == '-' && afterSeparator;
        const std::size_t first = text.find_first_not_of('-', at);
        // One or two dashes must lead to a letter or digit: "--name" has first - at == 2 and
        // passes, while "---" rules and a lone "-" are skipped.
        if (!starts || first == std::string::npos || first - at > 2 ||
            !std::isalnum(static_cast<unsigned char>(text[first])))
            continue;
        std::size_t end = first;
        while (end < text.size() && IsOptionCharacter(text[end]))
            ++end;
        names.insert(text.substr(at, end - at));
        // The loop's ++at then steps over the character that ended the name; the next round still
        // sees it as text[at - 1].
        at = end;
    }
    return names;
}

// True when `name` stands in `text` as a word of its own, not a piece of a longer one.
bool ContainsWord(const std::string& text, const std::string& name)
{
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        const std::size_t end = at + name.size();
        // A search for "-r" also hits inside "--recursive", but the dash before it is an option
        // character, so that hit is passed over.
        if ((at == 0 || !IsOptionCharacter(text[at - 1])) && (end == text.size() || !IsOptionCharacter(text[end])))
            return true;
    }
    return false;
}

// Each option --help shows is described in the page too.
TEST(ManualPageTest, DescribesEveryOptionOfTheHelp)
{
    const std::set<std::string> names = OptionNames(BatchUsageText());
    // Without these known names, an empty set would let the loop below pass without checking
    // anything.
    EXPECT_TRUE(names.contains("--max-pixels") && names.contains("-0") && names.contains("--no-color-management"));

    const std::string page = ManualPageText();
    for (const std::string& name : names)
        EXPECT_TRUE(ContainsWord(page, name)) << name;
}

TEST(ManualPageTest, RendersWithoutWarnings)
{
    TemporaryDirectory work;
    const CommandResult result =
        RunCommand("/usr/bin/groff", work.Path(), {"-man", "-Tutf8", "-ww", "-z", ManualPagePath()});
    EXPECT_EQ(result.exitCode, 0);
    // groff can warn and still exit with 0, so its error output has to be empty as well.
    EXPECT_EQ(result.errors, "");
}

} // namespace
