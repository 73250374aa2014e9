#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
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
        ASSERT_NE(at, std::string::npos) << section;
        EXPECT_GE(at, previous) << section;
        previous = at;
    }
    const std::string exitStatus = page.substr(page.find(".SH EXIT STATUS"), page.find(".SH SIGNALS"));
    for (const char* status : {".B 0\n", ".B 1\n", ".B 2\n", "130", "143", "129", "SIGINT", "SIGTERM", "SIGHUP"})
        EXPECT_NE(exitStatus.find(status), std::string::npos) << status;
    EXPECT_NE(page.find("share/plavenor/scripts"), std::string::npos);
}

// Each option --help shows is described in the page too.
TEST(ManualPageTest, DescribesEveryOptionOfTheHelp)
{
    const std::string usage = BatchUsageText();
    const std::regex optionName("(^|[ ,(])(--?[A-Za-z0-9][A-Za-z0-9-]*)");
    std::set<std::string> names;
    for (auto match = std::sregex_iterator(usage.begin(), usage.end(), optionName); match != std::sregex_iterator();
         ++match)
        names.insert((*match)[2]);
    EXPECT_TRUE(names.contains("--max-pixels") && names.contains("-0") && names.contains("--no-color-management"));

    const std::string page = ManualPageText();
    for (const std::string& name : names) {
        // An option is a word of its own: not a piece of a longer one.
        const std::regex word("(^|[^A-Za-z0-9-])" + name + "([^A-Za-z0-9-]|$)");
        EXPECT_TRUE(std::regex_search(page, word)) << name;
    }
}

TEST(ManualPageTest, RendersWithoutWarnings)
{
    TemporaryDirectory work;
    const CommandResult result =
        RunCommand("/usr/bin/groff", work.Path(), {"-man", "-Tutf8", "-ww", "-z", ManualPagePath()});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.errors, "");
}

} // namespace
