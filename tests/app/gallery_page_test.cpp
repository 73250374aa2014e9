/*
 * Checks the HTML gallery page as text, along with the two escaping functions whose output such a
 * page needs. Each page test builds ManifestEntry records by hand, passes them to MakeGalleryPage
 * with the folder the page lies in, and searches the result for exact pieces of markup. Links are
 * expected relative to that folder. No file is read or written.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/GalleryPage.h"
#include "app/WebText.h"

namespace {

// One name in its raw form, as HTML text and as a URL path. The two encodings differ: HTML leaves
// spaces and non-ASCII letters as they are, a URL does not.
struct WebTextCase {
    std::string text;
    std::string html;
    std::string url;
};

class WebTextTest : public ::testing::TestWithParam<WebTextCase> {};

TEST_P(WebTextTest, EscapesForHtmlAndEncodesForUrls)
{
    EXPECT_EQ(EscapeHtml(GetParam().text), GetParam().html);
    EXPECT_EQ(EncodeUrlPath(GetParam().text), GetParam().url);
}

// Slashes and dots survive in URLs because whole relative paths are encoded at once. A non-ASCII
// letter is escaped byte by byte from its UTF-8 form, so ż becomes %C5%BC.
INSTANTIATE_TEST_SUITE_P(
    Names, WebTextTest,
    ::testing::Values(WebTextCase{"plain-name_1.jpg", "plain-name_1.jpg", "plain-name_1.jpg"},
                      WebTextCase{"a b/c~d.png", "a b/c~d.png", "a%20b/c~d.png"},
                      WebTextCase{"salt & pepper", "salt &amp; pepper", "salt%20%26%20pepper"},
                      WebTextCase{"<em>\"x\"'y'</em>", "&lt;em&gt;&quot;x&quot;&#39;y&#39;&lt;/em&gt;",
                                  "%3Cem%3E%22x%22%27y%27%3C/em%3E"},
                      WebTextCase{"#1?q=2%", "#1?q=2%", "%231%3Fq%3D2%25"},
                      WebTextCase{"../up+plus", "../up+plus", "../up%2Bplus"},
                      WebTextCase{"żółw café", "żółw café", "%C5%BC%C3%B3%C5%82w%20caf%C3%A9"},
                      WebTextCase{"", "", ""}));

// Both pairs of sides in the record get the same values.
OutputPicture Picture(const std::string& path, ImageFormatId format, std::uint32_t width, std::uint32_t height)
{
    return OutputPicture{path, format, width, height, width, height};
}

// Where `needle` starts in `page`, failing the test when it is not there.
std::size_t Find(const std::string& page, const std::string& needle)
{
    const std::size_t at = page.find(needle);
    // An EXPECT, since an ASSERT cannot be used in a function that returns a value. The search
    // goes on after a miss, and npos is then returned as the position.
    EXPECT_NE(at, std::string::npos) << needle << "\nnot in\n" << page;
    return at;
}

// Records as the several-sizes, several-formats run makes them, in the
// order it writes them.
TEST(GalleryPageTest, SeveralFormatsMakeAPictureBestFirstAndSeveralSizesASourceSet)
{
    ManifestEntry entry{"/photos/a & b.jpg", 4000, 3000, "", {}, "", false};
    // Neither loop is in page order: JPEG comes first and the widths run 640, 160, 320. The page
    // has to sort both.
    for (const ImageFormatId format : {ImageFormatId::Jpeg, ImageFormatId::WebP, ImageFormatId::Avif})
        for (const std::uint32_t width : {640u, 160u, 320u}) {
            const std::string extension = format == ImageFormatId::Jpeg ? "jpg"
                                          : format == ImageFormatId::WebP ? "webp"
                                                                          : "avif";
            // The heights follow from 4:3, so 640 gives 480, 160 gives 120 and 320 gives 240.
            entry.pictures.push_back(Picture("/site/thumbs/a & b-" + std::to_string(width) + "." + extension, format,
                                             width, width * 3 / 4));
        }
    // The outputs lie in the page's own folder, so their links are bare file names.
    const std::string page = MakeGalleryPage({entry}, "/site/thumbs");

    const std::size_t picture = Find(page, "<picture>");
    const std::size_t avif =
        Find(page, "<source type=\"image/avif\" srcset=\"a%20%26%20b-160.avif 160w, a%20%26%20b-320.avif 320w, "
                   "a%20%26%20b-640.avif 640w\" sizes=\"");
    const std::size_t webp = Find(page, "<source type=\"image/webp\" srcset=\"a%20%26%20b-160.webp 160w, ");
    // The <img> takes JPEG, and the narrowest size that fills a cell.
    const std::size_t image =
        Find(page, "<img src=\"a%20%26%20b-320.jpg\" srcset=\"a%20%26%20b-160.jpg 160w, a%20%26%20b-320.jpg 320w, "
                   "a%20%26%20b-640.jpg 640w\" sizes=\"");
    const std::size_t end = Find(page, "</picture>");
    // Order matters here: a browser takes the first source whose type it supports, and the image
    // element comes last as the fallback.
    EXPECT_LT(picture, avif);
    EXPECT_LT(avif, webp);
    EXPECT_LT(webp, image);
    EXPECT_LT(image, end);
    Find(page, "width=\"320\" height=\"240\" loading=\"lazy\" alt=\"a &amp; b.jpg\">");
    // From /site/thumbs to /photos is two folders up.
    Find(page, "<a href=\"../../photos/a%20%26%20b.jpg\"");
    Find(page, "4000 × 3000 → 160 × 120, 320 × 240, 640 × 480");
    // A 4:3 picture fills the cell's width.
    Find(page, "sizes=\"(max-width: 520px) 45vw, 240px\"");
}

// A picture taller than the cell is shown at the cell's height: the browser
// is told the narrower width, so it fetches no more than it shows.
TEST(GalleryPageTest, TallPictureAsksForTheWidthItIsShownAt)
{
    ManifestEntry entry{"tall.png", 400, 1600, "", {}, "", false};
    // A quarter of the height gives pictures of 30 x 120 and 120 x 480.
    for (const std::uint32_t height : {120u, 480u})
        entry.pictures.push_back(Picture("tall-" + std::to_string(height) + ".jpg", ImageFormatId::Jpeg,
                                         height / 4, height));
    // The same third is taken of both lengths in the sizes attribute: 45vw becomes 15vw and 240px
    // becomes 80px.
    const std::string page = MakeGalleryPage({entry}, ".");
    // 1:4 in a 4:3 cell: a third of the cell's width.
    Find(page, "sizes=\"(max-width: 520px) 15vw, 80px\"");
}

TEST(GalleryPageTest, OneSizeInOneFormatIsAPlainImage)
{
    // One name needs both escapings: its angle brackets are percent-encoded in the links and
    // turned into entities in the title and alt text.
    const ManifestEntry entry{"in/<x>.bmp", 64, 48, "", {Picture("out/<x>.jpg", ImageFormatId::Jpeg, 100, 75)}, "", false};
    const std::string page = MakeGalleryPage({entry}, "out");
    Find(page, "<a href=\"../in/%3Cx%3E.bmp\" title=\"&lt;x&gt;.bmp\"><img src=\"%3Cx%3E.jpg\" width=\"100\" "
               "height=\"75\" loading=\"lazy\" alt=\"&lt;x&gt;.bmp\"></a>");
    EXPECT_EQ(page.find("<picture>"), std::string::npos);
    EXPECT_EQ(page.find("srcset"), std::string::npos);
    EXPECT_EQ(page.find("<x>"), std::string::npos) << "a name is never markup";
}

// An update did not read the source of an output it kept: only the output's
// size is known.
TEST(GalleryPageTest, AKeptOutputShowsOnlyItsOwnSize)
{
    const ManifestEntry entry{"a.bmp", 0, 0, "", {Picture("a.jpg", ImageFormatId::Jpeg, 100, 75)}, "", true};
    const std::string page = MakeGalleryPage({entry}, ".");
    Find(page, "<p class=\"size\">100 × 75</p>");
    // The line "100 × 75" does not itself contain "0 × 0", so this finds only a size printed for
    // the unread source.
    EXPECT_EQ(page.find("0 × 0"), std::string::npos);
}

TEST(GalleryPageTest, AFailedSourceShowsItsReasonEscaped)
{
    // No pictures and a non-empty reason: the reason takes the place of the image inside the link.
    const ManifestEntry entry{"bad.png", 0, 0, "", {}, "PNG <IHDR> & more", false};
    const std::string page = MakeGalleryPage({entry}, ".");
    Find(page, "<li class=\"item failed\"><a href=\"bad.png\" title=\"bad.png\"><span class=\"reason\">PNG "
               "&lt;IHDR&gt; &amp; more</span>");
    EXPECT_EQ(page.find("<img"), std::string::npos);
}

TEST(GalleryPageTest, FetchesNothingFromElsewhereAndFollowsTheSystemTheme)
{
    // An empty list is enough, since the style and script looked for do not depend on entries. Any
    // absolute address would contain "://".
    const std::string page = MakeGalleryPage({}, ".");
    EXPECT_EQ(page.find("://"), std::string::npos);
    EXPECT_EQ(page.find("<link"), std::string::npos);
    EXPECT_EQ(page.find("<script src"), std::string::npos);
    Find(page, "@media (prefers-color-scheme: dark)");
    Find(page, "ArrowDown");
}

} // namespace
