/*
 * Checks the turning of paths into file URIs and back, and the thumbnail cache names made from
 * those URIs. The cache name is an MD5 of the URI text, so a single character escaped differently
 * gives another name and the thumbnail is not found. The tests therefore compare exact strings,
 * and cover relative paths and refused URIs as well.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/FileUri.h"
#include "app/ThumbnailCacheName.h"
#include "support/TestSupport.h"

namespace {

// A path, its URI as desktops write it, and the cache name of that URI (the
// MD5s from Python's hashlib; the first is the thumbnail standard's example).
struct UriCase {
    const char* label;
    const char* path;
    const char* uri;
    const char* cacheName;
};

class FileUriTest : public ::testing::TestWithParam<UriCase> {};

TEST_P(FileUriTest, EscapesThePathAndNamesItsThumbnail)
{
    const UriCase& c = GetParam();
    // The URI in the middle is checked from both sides: the path must give it, and it must give
    // the path back unchanged.
    EXPECT_EQ(FileUriOfPath(c.path), c.uri);
    EXPECT_EQ(ThumbnailCacheName(c.uri), c.cacheName);
    EXPECT_EQ(PathOfFileUri(c.uri), std::optional<std::string>(c.path));
}

// The last argument names the tests by label. GoogleTest wants letters and digits there, so the
// labels have no spaces.
INSTANTIATE_TEST_SUITE_P(
    Paths, FileUriTest,
    ::testing::Values(
        UriCase{"standardExample", "/home/jens/photos/me.png", "file:///home/jens/photos/me.png",
                "c6ee772d9e49320e97ec29a7eb5b1697.png"},
        UriCase{"space", "/tmp/a b.jpg", "file:///tmp/a%20b.jpg", "45f1b47640b52dc5428fd58ac89fec15.png"},
        UriCase{"hashAndPercent", "/tmp/#1%.jpg", "file:///tmp/%231%25.jpg", "a96811e73ca4b3f69c70abe31f12b8d4.png"},
        UriCase{"nonAscii", "/tmp/\xC3\xA9t\xC3\xA9.heic", "file:///tmp/%C3%A9t%C3%A9.heic",
                "0b22bf16aaf747ca8bf319224aff1de2.png"}),
    [](const ::testing::TestParamInfo<UriCase>& param) { return std::string(param.param.label); });

TEST(FileUriOfPathTest, KeepsTheCharactersDesktopsKeepAndEscapesTheRest)
{
    // GLib's g_filename_to_uri keeps these in a path; the MD5 names only
    // match the desktop's when both escape alike.
    EXPECT_EQ(FileUriOfPath("/a/!$&'()*+,-.:=@_~z"), "file:///a/!$&'()*+,-.:=@_~z");
    EXPECT_EQ(FileUriOfPath("/a/\"<>?;[]^`{|}\\"), "file:///a/%22%3C%3E%3F%3B%5B%5D%5E%60%7B%7C%7D%5C");
    // Control characters are escaped by their byte value in two upper-case digits: tab is 0x09,
    // newline 0x0A.
    EXPECT_EQ(FileUriOfPath("/a/tab\tnew\nline\x7F"), "file:///a/tab%09new%0Aline%7F");
}

TEST(FileUriOfPathTest, MakesRelativePathsAbsoluteAndNormal)
{
    TemporaryDirectory directory;
    const ScopedWorkingDirectory inside(directory.Path());
    // Built by the same function, so a temporary folder whose name needs escaping does not upset
    // the comparisons.
    const std::string here = FileUriOfPath(directory.Path().string());
    EXPECT_EQ(FileUriOfPath("photo 1.jpg"), here + "/photo%201.jpg");
    EXPECT_EQ(FileUriOfPath("./a/../b/./c.png"), here + "/b/c.png");
    // Doubled and trailing slashes go, but the root keeps its one.
    EXPECT_EQ(FileUriOfPath("/x//y/"), "file:///x/y");
    EXPECT_EQ(FileUriOfPath("/"), "file:///");
}

TEST(PathOfFileUriTest, DecodesLocalFileUrisOnly)
{
    // Lower-case hex is read too, a plus stays a plus, and the decoded bytes need not be UTF-8.
    // Another host, another scheme, a missing slash, broken or cut escapes and an escaped zero
    // byte, which would end a C string early, give no path.
    const struct {
        const char* uri;
        std::optional<std::string> path;
    } cases[] = {
        {"file://localhost/tmp/a%20b.png", "/tmp/a b.png"},
        {"file:///tmp/%e9", "/tmp/\xE9"},
        {"file:///tmp/100%25", "/tmp/100%"},
        {"file:///tmp/a+b", "/tmp/a+b"},
        {"file://server/tmp/a.png", std::nullopt},
        {"http:///tmp/a.png", std::nullopt},
        {"file:tmp/a.png", std::nullopt},
        {"file:///tmp/%zz", std::nullopt},
        {"file:///tmp/%4", std::nullopt},
        {"file:///tmp/a%00b", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathOfFileUri(c.uri), c.path) << c.uri;
}

} // namespace
