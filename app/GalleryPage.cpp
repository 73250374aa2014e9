/*
 * Builds the whole gallery as one string: a fixed head, a heading with the count, one list item
 * per manifest entry, then a fixed tail with the script. MakeGalleryPage makes a single PagePaths
 * for the page's folder and passes it down through ItemMarkup and ThumbnailMarkup, so that links
 * and pictures are written relative to the same place. ThumbnailMarkup groups an entry's outputs
 * by format and relies on each group being sorted by width. Text taken from an entry is escaped
 * once, in ItemMarkup or in PagePaths::Url, and the other helpers join it as it is. Nothing is
 * kept between calls.
 */
#include "app/GalleryPage.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <system_error>

#include "app/WebText.h"
#include "formats/FormatTable.h"

namespace {

// The width the grid shows a thumbnail at, for `sizes` and the picked `src`.
constexpr std::uint32_t kCellWidth = 240;

// Lower comes first among a <picture>'s sources: the smallest files for the
// same look, then the rest.
int FormatRank(ImageFormatId format)
{
    // The formats under `default` share rank 6, and the stable sort in ThumbnailMarkup then leaves
    // them in the order of the enum's values.
    switch (format) {
    case ImageFormatId::Avif: return 0;
    case ImageFormatId::WebP: return 1;
    case ImageFormatId::JpegXl: return 2;
    case ImageFormatId::Jpeg: return 3;
    case ImageFormatId::Png: return 4;
    case ImageFormatId::Gif: return 5;
    default: return 6;
    }
}

// Higher is shown by more browsers: the <img> takes the highest.
int FallbackRank(ImageFormatId format)
{
    // The formats under `default` tie at 0. std::max_element returns the first of equals, so an
    // entry with none of the named formats falls back to the one with the lowest enum value.
    switch (format) {
    case ImageFormatId::Jpeg: return 6;
    case ImageFormatId::Png: return 5;
    case ImageFormatId::Gif: return 4;
    case ImageFormatId::WebP: return 3;
    case ImageFormatId::Avif: return 2;
    case ImageFormatId::JpegXl: return 1;
    default: return 0;
    }
}

const char* MimeType(ImageFormatId format)
{
    // There is no `default` here, so a compiler that warns about unhandled enumerators points to
    // this switch when a format is added. The return after it serves a value outside the cases.
    switch (format) {
    case ImageFormatId::Jpeg: return "image/jpeg";
    case ImageFormatId::Png: return "image/png";
    case ImageFormatId::Gif: return "image/gif";
    case ImageFormatId::WebP: return "image/webp";
    case ImageFormatId::Avif: return "image/avif";
    case ImageFormatId::JpegXl: return "image/jxl";
    case ImageFormatId::Heic: return "image/heic";
    case ImageFormatId::Tiff: return "image/tiff";
    case ImageFormatId::Bmp: return "image/bmp";
    case ImageFormatId::Tga: return "image/x-tga";
    case ImageFormatId::Raw: return "image/x-dcraw";
    }
    return "application/octet-stream";
}

// `path` as an attribute value: relative to the page's folder, URL-encoded
// and escaped.
class PagePaths {
public:
    // Made absolute and normal once, since lexically_relative compares path elements as text and
    // never looks at the disk: both sides must have the same form.
    explicit PagePaths(const std::string& pageFolder) : folder(Absolute(pageFolder)) {}

    std::string Url(const std::string& path) const
    {
        // With the page in /a/gallery, the path /a/photos/b.jpg becomes ../photos/b.jpg. When no
        // relative form exists the result is empty and the path is written as given. Escaping
        // comes after the URL encoding because a browser undoes them in the opposite order: first
        // the attribute's HTML, then the URL.
        const std::filesystem::path relative = Absolute(path).lexically_relative(folder);
        return EscapeHtml(EncodeUrlPath(relative.empty() ? path : relative.generic_string()));
    }

private:
    static std::filesystem::path Absolute(const std::string& path)
    {
        std::error_code ignored;
        // An empty folder stands for the current directory, which has to be spelled "." because an
        // empty path names nothing. The overload taking an error code keeps a failure here from
        // throwing.
        return std::filesystem::absolute(path.empty() ? "." : path, ignored).lexically_normal();
    }

    std::filesystem::path folder;
};

void SortNarrowestFirst(std::vector<OutputPicture>& pictures)
{
    // Stable, so outputs of equal width keep the order in which the entry lists them.
    std::stable_sort(pictures.begin(), pictures.end(),
                     [](const OutputPicture& a, const OutputPicture& b) { return a.width < b.width; });
}

std::string Dimensions(std::uint32_t width, std::uint32_t height)
{
    // The sign between the numbers is not ASCII; it shows correctly because the page's head
    // declares UTF-8.
    return std::to_string(width) + " × " + std::to_string(height);
}

// "url 160w, url 320w", narrowest first.
std::string SourceSet(const std::vector<OutputPicture>& sizes, const PagePaths& paths)
{
    std::string set;
    for (const OutputPicture& picture : sizes)
        set += (set.empty() ? "" : ", ") + paths.Url(picture.path) + ' ' + std::to_string(picture.width) + 'w';
    return set;
}

// The picture the <img> names in `src`: the narrowest that fills a cell,
// or the widest there is.
const OutputPicture& CellPicture(const std::vector<OutputPicture>& sizes)
{
    // Needs a list that is sorted and not empty. With widths 160, 320 and 640 it gives 320, the
    // first to reach 240; with 100 and 160 none does and the last, 160, is taken. The result
    // refers into `sizes`, which must outlive it.
    for (const OutputPicture& picture : sizes)
        if (picture.width >= kCellWidth)
            return picture;
    return sizes.back();
}

// The width a picture shaped like `shown` takes in its cell, for `sizes`:
// the cell's (45% of a narrow screen), or less for a picture taller than the
// cell's 4:3, which the cell's height bounds.
std::string DisplayedWidth(const OutputPicture& shown)
{
    // Width over height over 4:3, times `full`, rounded; never above `full`.
    const auto share = [&shown](std::uint64_t full) {
        const std::uint64_t across = std::uint64_t{shown.width} * 4 * full;
        const std::uint64_t down = std::uint64_t{shown.height} * 3;
        return std::to_string(std::clamp<std::uint64_t>((across + down / 2) / down, 1, full));
    };
    const std::string narrow = share(45);
    const std::string wide = share(kCellWidth);
    return "(max-width: 520px) " + narrow + "vw, " + wide + "px";
}

std::string SizeAttributes(const std::vector<OutputPicture>& sizes, const PagePaths& paths)
{
    // With one size there is nothing for the browser to choose between, so `src` alone is enough.
    // Otherwise the result starts with a space, because the caller appends it straight after the
    // closing quote of `src`.
    if (sizes.size() < 2)
        return {};
    return " srcset=\"" + SourceSet(sizes, paths) + "\" sizes=\"" + DisplayedWidth(sizes.back()) + "\"";
}

std::string ThumbnailMarkup(const ManifestEntry& entry, const std::string& name, const PagePaths& paths)
{
    // The outputs by format, each format's sizes narrowest first.
    std::map<ImageFormatId, std::vector<OutputPicture>> byFormat;
    for (const OutputPicture& picture : entry.pictures)
        byFormat[picture.format].push_back(picture);
    // CellPicture and the uses of sizes.back() below count on this order, taking the last picture
    // as the widest.
    for (auto& [format, sizes] : byFormat)
        SortNarrowestFirst(sizes);
    // The entry must have at least one picture: for an empty map max_element returns the end,
    // which may not be dereferenced. ItemMarkup keeps to this by returning early for entries
    // without pictures.
    const ImageFormatId fallback =
        std::max_element(byFormat.begin(), byFormat.end(), [](const auto& a, const auto& b) {
            return FallbackRank(a.first) < FallbackRank(b.first);
        })->first;
    // For outputs in JPEG, WebP and AVIF the fallback is JPEG, and the sources are sorted to AVIF,
    // then WebP. The fallback is left out because the image element already offers it.
    std::vector<ImageFormatId> sourceFormats;
    for (const auto& [format, sizes] : byFormat)
        if (format != fallback)
            sourceFormats.push_back(format);
    std::stable_sort(sourceFormats.begin(), sourceFormats.end(),
                     [](ImageFormatId a, ImageFormatId b) { return FormatRank(a) < FormatRank(b); });

    // Indexing the map finds a key that is already there, here and in the loop below, so nothing
    // is inserted and the references stay valid.
    const std::vector<OutputPicture>& fallbackSizes = byFormat[fallback];
    const OutputPicture& shown = CellPicture(fallbackSizes);
    // `name` goes into the `alt` text as it is, since ItemMarkup has already escaped it; escaping
    // it again would show the entities to the reader.
    const std::string image = "<img src=\"" + paths.Url(shown.path) + "\"" + SizeAttributes(fallbackSizes, paths) +
                              " width=\"" + std::to_string(shown.width) + "\" height=\"" +
                              std::to_string(shown.height) + "\" loading=\"lazy\" alt=\"" + name + "\">";
    if (sourceFormats.empty())
        return image;
    std::string picture = "<picture>";
    // A browser takes the first source whose type it can show, so the order of this list decides
    // what is loaded. A single size is written as a bare URL without a width, and then `sizes` is
    // left out too, as it has a meaning only beside width descriptors.
    for (const ImageFormatId format : sourceFormats) {
        const std::vector<OutputPicture>& sizes = byFormat[format];
        picture += "<source type=\"" + std::string(MimeType(format)) + "\" srcset=\"" +
                   (sizes.size() < 2 ? paths.Url(sizes.front().path) : SourceSet(sizes, paths)) + "\"" +
                   (sizes.size() < 2 ? std::string() : " sizes=\"" + DisplayedWidth(sizes.back()) + "\"") + ">";
    }
    return picture + image + "</picture>";
}

std::string ItemMarkup(const ManifestEntry& entry, const PagePaths& paths)
{
    // Escaped once here for its three uses: the link's title, the image's `alt` and the visible
    // caption.
    const std::string name = EscapeHtml(std::filesystem::path(entry.sourcePath).filename().string());
    const std::string link = "<a href=\"" + paths.Url(entry.sourcePath) + "\" title=\"" + name + "\">";
    // A failed source still gets a link and a caption, with the reason in place of the thumbnail.
    // The reason is escaped at the point of use, unlike `name`.
    if (entry.pictures.empty()) {
        const std::string reason = entry.failureReason.empty() ? "no picture" : entry.failureReason;
        return "<li class=\"item failed\">" + link + "<span class=\"reason\">" + EscapeHtml(reason) +
               "</span></a><p class=\"name\">" + name + "</p></li>\n";
    }
    // The sizes made, narrowest first, as the first format has them.
    std::vector<OutputPicture> oneFormat;
    // Each size is there once per format, so listing every output would repeat it. For 160 and 320
    // wide outputs in both JPEG and WebP, this keeps two pictures out of four.
    std::copy_if(entry.pictures.begin(), entry.pictures.end(), std::back_inserter(oneFormat),
                 [&entry](const OutputPicture& picture) { return picture.format == entry.pictures.front().format; });
    SortNarrowestFirst(oneFormat);
    std::string sizes;
    for (const OutputPicture& picture : oneFormat)
        sizes += (sizes.empty() ? "" : ", ") + Dimensions(picture.width, picture.height);
    // Reads like "4000 × 3000 → 160 × 120, 320 × 240". For an entry that was up to date the source
    // was not read, so the part up to the arrow is dropped rather than shown as 0 × 0.
    return "<li class=\"item\">" + link + ThumbnailMarkup(entry, name, paths) + "</a><p class=\"name\">" + name +
           "</p><p class=\"size\">" + (entry.upToDate ? std::string() : Dimensions(entry.width, entry.height) + " → ") +
           sizes + "</p></li>\n";
}

constexpr const char* kPageStart = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="color-scheme" content="light dark">
<title>Thumbnails</title>
<style>
:root { --page: #f6f6f4; --card: #ffffff; --text: #202124; --muted: #5f6368; --ring: #1a73e8; }
@media (prefers-color-scheme: dark) {
  :root { --page: #17181a; --card: #26282b; --text: #e8eaed; --muted: #9aa0a6; --ring: #8ab4f8; }
}
body { margin: 0; padding: 1.5rem; background: var(--page); color: var(--text); font: 14px/1.4 system-ui, sans-serif; }
h1 { font-size: 1.25rem; font-weight: 600; margin: 0 0 1rem; }
ul.grid { list-style: none; margin: 0; padding: 0; display: grid; gap: 1rem;
  grid-template-columns: repeat(auto-fill, minmax(240px, 1fr)); }
.item { background: var(--card); border-radius: 8px; padding: 0.5rem; box-shadow: 0 1px 3px rgba(0, 0, 0, 0.2); }
.item a { display: flex; align-items: center; justify-content: center; aspect-ratio: 4 / 3; border-radius: 4px;
  outline: none; color: inherit; text-decoration: none; }
.item a:focus-visible { box-shadow: 0 0 0 3px var(--ring); }
.item picture { display: contents; }
.item img { max-width: 100%; max-height: 100%; width: auto; height: auto; object-fit: contain; }
.item p { margin: 0.4rem 0 0; overflow-wrap: anywhere; }
.item .size, .item .reason { color: var(--muted); font-size: 12px; }
</style>
</head>
<body>
)";

// Arrow keys move the focus through the grid (up and down by a row, counted
// from the laid-out positions); Enter on a focused link opens the source.
constexpr const char* kPageEnd = R"(</ul>
<script>
(function () {
  var links = Array.prototype.slice.call(document.querySelectorAll('.item a'));
  function columns() {
    var top = links.length ? links[0].getBoundingClientRect().top : 0;
    return Math.max(1, links.filter(function (l) { return l.getBoundingClientRect().top === top; }).length);
  }
  document.addEventListener('keydown', function (event) {
    var at = links.indexOf(document.activeElement);
    var step = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -columns(), ArrowDown: columns() }[event.key];
    if (!step || !links.length) return;
    var next = at < 0 ? 0 : Math.min(links.length - 1, Math.max(0, at + step));
    links[next].focus();
    event.preventDefault();
  });
})();
</script>
</body>
</html>
)";

} // namespace

std::string MakeGalleryPage(const std::vector<ManifestEntry>& entries, const std::string& pageFolder)
{
    // A relative folder is resolved against the current directory at this moment, and so are the
    // entries' paths later; the directory must not change during the call.
    const PagePaths paths(pageFolder);
    std::string page = kPageStart;
    // The count includes failed sources, and an empty list gives "0 pictures" and an empty grid.
    // The list opened here is closed by the first line of kPageEnd.
    page += "<h1>" + std::to_string(entries.size()) + (entries.size() == 1 ? " picture" : " pictures") +
            "</h1>\n<ul class=\"grid\">\n";
    for (const ManifestEntry& entry : entries)
        page += ItemMarkup(entry, paths);
    return page + kPageEnd;
}
