/*
 * Turns the arguments of a plavenor-batch run into a BatchCommandLine and builds the help and
 * version texts. A CLI11 application declares the options, and their callbacks fill the result or
 * note a problem while the line is read. Afterwards the unmatched arguments are sorted into files
 * and unknown options, and a last pass checks combinations, gathers warnings and picks the action.
 * Problems reach the caller as text in the result, and one message is kept even when several
 * things are wrong.
 */
#include "cli/BatchOptions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <ranges>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include <CLI/CLI.hpp>

#include "app/BatchDriver.h"
#include "app/LibraryVersions.h"
#include "app/OutputBoxList.h"
#include "app/ThumbnailCacheFill.h"
#include "app/WholeNumber.h"
#include "cli/BatchHelpFormatter.h"
#include "cli/NearestOptionName.h"

namespace {

// Several rows may share an id. Lookup by name accepts all of them, while lookup by id returns the
// first, so the spelling that messages should show has to come before its alternatives.
struct FormatName {
    const char* name;
    ImageFormatId id;
};

// The names of the window's format buttons, then other spellings.
constexpr FormatName kFormatNames[] = {
    {"jpg", ImageFormatId::Jpeg},  {"png", ImageFormatId::Png},  {"bmp", ImageFormatId::Bmp},
    {"tga", ImageFormatId::Tga},   {"tif", ImageFormatId::Tiff}, {"webp", ImageFormatId::WebP},
    {"avif", ImageFormatId::Avif}, {"jpeg", ImageFormatId::Jpeg}, {"tiff", ImageFormatId::Tiff},
};

// Compares a lower-cased copy with the table, so "JPG" and "Jpeg" both give Jpeg. An empty name
// matches no row, which makes a list such as "webp,,jpg" fail at its middle item.
std::optional<ImageFormatId> ParseFormatName(std::string_view text)
{
    std::string lower(text);
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which bytes above 127 have where char is signed.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const FormatName& format : kFormatNames)
        if (lower == format.name)
            return format.id;
    return std::nullopt;
}

// Gives the first spelling in the table, so Jpeg reads as "jpg" and Tiff as "tif". An id that has
// no row gives an empty string.
std::string FormatButtonName(ImageFormatId id)
{
    for (const FormatName& format : kFormatNames)
        if (format.id == id)
            return format.name;
    return {};
}

// "#rrggbb", "rrggbb" (hex digits, either case) or "none" (no background).
// False, with `background` untouched, for anything else.
bool ParseBackground(std::string_view text, std::optional<BackgroundColour>& background)
{
    if (text == "none") {
        background.reset();
        return true;
    }
    // The '#' is optional and is dropped before the length check, so exactly six characters must
    // remain.
    if (text.starts_with('#'))
        text.remove_prefix(1);
    if (text.size() != 6)
        return false;
    std::uint8_t samples[3] = {};
    for (std::size_t i = 0; i < 3; ++i) {
        const char* first = text.data() + 2 * i;
        // from_chars stops at the first character that is not a hex digit and still reports
        // success for "1g", so the stop position is checked too. "#ff8000" gives 255, 128 and 0.
        const auto [stop, failure] = std::from_chars(first, first + 2, samples[i], 16);
        if (failure != std::errc() || stop != first + 2)
            return false;
    }
    background = BackgroundColour{samples[0], samples[1], samples[2]};
    return true;
}

// "none", or a comma list of exif, xmp, iptc, icc, gps and all.
bool ParseKeptMetadata(std::string_view text, MetadataSelection& selection)
{
    // Items are gathered here and copied out only when the whole list is valid, so "exif,foo"
    // returns false and leaves `selection` as it was.
    MetadataSelection parsed;
    // "none" counts only as the whole value. Within a list, as in "none,exif", it is an unknown
    // item.
    if (text == "none") {
        selection = parsed;
        return true;
    }
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view name = text.substr(0, comma);
        // "gps" switches on exif as well, because GPS data is kept within it. "all" does not
        // include GPS, so keeping everything takes "all,gps".
        if (name == "exif")
            parsed.exif = true;
        else if (name == "xmp")
            parsed.xmp = true;
        else if (name == "iptc")
            parsed.iptc = true;
        else if (name == "icc")
            parsed.icc = true;
        else if (name == "gps")
            parsed.gps = parsed.exif = true;
        else if (name == "all")
            parsed.exif = parsed.xmp = parsed.iptc = parsed.icc = true;
        else
            return false;
        // The loop ends only after an item with no comma behind it. A trailing comma, as in
        // "exif,", therefore leaves one more, empty item, which is refused.
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    selection = parsed;
    return true;
}

bool TakesAlpha(ImageFormatId format)
{
    return format == ImageFormatId::Png || format == ImageFormatId::Tga || format == ImageFormatId::Tiff ||
           format == ImageFormatId::WebP || format == ImageFormatId::Avif;
}

// WebP counts here even when it is written without loss. Finish takes that case out itself,
// because it depends on the settings and not on the format alone.
bool HasQuality(ImageFormatId format)
{
    return format == ImageFormatId::Jpeg || format == ImageFormatId::WebP || format == ImageFormatId::Avif;
}

// The items of a comma-separated list, empty ones included.
std::vector<std::string_view> ListItems(std::string_view text)
{
    // The items are views into `text`, so they must not be used after the string behind it is
    // gone.
    std::vector<std::string_view> items;
    for (const auto part : std::views::split(text, ','))
        items.emplace_back(part.begin(), part.end());
    return items;
}

// What an --name template will not do as the user may expect: only "%s" and
// the sizes are replaced, so without "%s" every output gets the same name.
std::vector<std::string> NameTemplateWarnings(const std::string& nameTemplate)
{
    std::vector<std::string> warnings;
    // Each step moves past the '%' and the character after it. In "100%_%s" the '%' at 3 is
    // followed by '_' and gets a warning, and the search goes on at 5, where "%s" is accepted. A
    // '%' that ends the template is looked up as "%", which is not in the list, so it gets a
    // warning too.
    for (std::size_t at = nameTemplate.find('%'); at != std::string::npos; at = nameTemplate.find('%', at + 2))
        if (std::string_view("swhWH").find(at + 1 < nameTemplate.size() ? nameTemplate[at + 1] : '%') ==
            std::string_view::npos)
            warnings.push_back("option '--name': '" + nameTemplate.substr(at, 2) +
                               "' is kept as written; only %s, %w, %h, %W and %H stand for something");
    if (nameTemplate.find("%s") == std::string::npos)
        warnings.push_back("option '--name' has no %s: every output would share the name '" + nameTemplate +
                           "', told apart only by \" copy\", \" copy 2\"...");
    return warnings;
}

// Declares plavenor-batch's options on CLI11, one per call with its group,
// value name and help, and gathers one command line into a BatchCommandLine.
// Every option acts as it is met (trigger_on_parse), so problems are found
// in the order of the line; arguments CLI11 does not match (files, "--" and
// unknown options) it keeps, in order, in missing_.
class BatchCommandLineParser : public CLI::App {
public:
    BatchCommandLineParser()
        : CLI::App("Makes thumbnails of image files (JPEG, BMP, PNG, TGA, TIFF, HEIC, AVIF, WebP, JPEG XL, GIF, camera RAW) "
                   "in the current directory, each named after its source. A folder stands for the image files in "
                   "it. An existing file is never overwritten: the new one is named \"NAME copy.EXT\", \"NAME copy "
                   "2.EXT\" and so on.\n",
                   "plavenor-batch")
    {
        // Replaces CLI11's own formatter, so help() lays out the page with the project's column
        // width and wrapping.
        formatter(std::make_shared<BatchHelpFormatter>());
        // Called without names, this removes the help flag that CLI11 adds by itself. It has to
        // happen before DeclareOptions, which declares -h and --help again as an ordinary switch;
        // two options with the same name would make CLI11 throw.
        set_help_flag();
        // Without this, CLI11 would throw on the first argument it cannot match. File names are
        // such arguments, since no positional option is declared.
        allow_extras();
        footer("'--' ends the options: what follows are files, even when they start with a dash.\n"
               "Scripts named by --script are looked for in the scripts folder of the current directory, or, "
               "when there is none, among the examples installed with the program (share/plavenor/scripts).\n"
               "A file that produces no output gets a line with the reason on standard error.\n"
               "Exit status: 0 when every file was written, 1 when some were not, 2 for a usage error, 128 + the "
               "signal's number when stopped by SIGINT, SIGTERM or SIGHUP (130 for Ctrl-C).");
        DeclareOptions();
    }

    // Meant for one call on each parser, because the result and the flags keep what an earlier
    // line left in them.
    BatchCommandLine Parse(const std::vector<std::string>& arguments)
    {
        // CLI11 reads "--name=" as "--name" with the value still to come;
        // an empty value is meant. CLI11 takes the line last argument first.
        std::vector<std::string> pending;
        bool optionsEnded = false;
        for (const std::string& argument : arguments) {
            // Set by the "--" itself and never cleared, so a file called "--name=" after it is
            // passed on unchanged.
            optionsEnded = optionsEnded || argument == "--";
            const CLI::Option* option = optionsEnded || !argument.starts_with("--") || !argument.ends_with('=')
                                            ? nullptr
                                            : get_option_no_throw(argument.substr(0, argument.find('=')));
            // The first '=' must also be the last character, so "--name=a=" is left alone.
            // Switches have a type size of zero and are left alone too. "--name=" becomes the two
            // arguments "--name" and "".
            if (option && argument.find('=') + 1 == argument.size() && option->get_type_size() != 0) {
                pending.push_back(argument.substr(0, argument.size() - 1));
                pending.emplace_back();
            } else {
                pending.push_back(argument);
            }
        }
        std::reverse(pending.begin(), pending.end());
        // ArgumentMismatch derives from ParseError, so its handler must come first or the general
        // one would take it.
        try {
            parse(pending);
        } catch (const CLI::ArgumentMismatch&) {
            // The only mismatch left: a value option ends the line.
            const std::string& last = arguments.back();
            // In a cluster of short options the last letter is the one still waiting for its
            // value: "-ro" is reported as "-o". A long option is named in full.
            const std::string name = last.starts_with("--") ? last : std::string("-") + last.back();
            Fail("option '" + name + "' needs a value");
        } catch (const CLI::ParseError& failure) {
            Fail(failure.what());
        }
        // This also runs after a caught parse error. It fills the list of files, which Finish
        // counts, so the two calls cannot change places.
        TakeUnmatched();
        Finish();
        return result;
    }

private:
    using TakeValue = std::function<void(const std::string& value)>;

    // Records a problem without stopping. The rest of the line is still read, and later messages
    // are dropped, so the user sees the earliest one.
    void Fail(const std::string& message)
    {
        if (firstProblem.empty())
            firstProblem = message;
    }

    // The option as messages name it: its short name when it has one.
    static std::string MessageName(const CLI::Option* option)
    {
        if (!option->get_snames().empty())
            return "-" + option->get_snames().front();
        return "--" + option->get_lnames().front();
    }

    // Declares an option that has no value and runs `take` each time it is met. The heading comes
    // from the member `group` as it stands at the moment of this call.
    CLI::Option* Switch(const std::string& names, const std::string& help, const std::function<void()>& take)
    {
        CLI::Option* option = add_flag(names, help)->group(group)->trigger_on_parse();
        // The lambda keeps `option` to name it in a message. The application owns the option, so
        // the pointer lives as long as the callback.
        option->each([this, option, take](const std::string& value) {
            // A bare switch reads as "true"; "--fit=yes" has a value.
            if (value != "true")
                Fail("option '" + MessageName(option) + "' takes no value");
            else
                take();
        });
        return option;
    }

    // Declares an option with one value and hands the raw text to `take`. The checks are made
    // there and not by CLI11, so the project words the messages and Fail keeps their order.
    CLI::Option* Value(const std::string& names, const std::string& valueName, const std::string& help,
                       const TakeValue& take)
    {
        CLI::Option* option = add_option(names, help)->type_name(valueName)->group(group)->trigger_on_parse();
        option->each(take);
        return option;
    }

    // A value that must not be empty.
    CLI::Option* Text(const std::string& names, const std::string& valueName, const std::string& help,
                      const std::string& emptyProblem, std::string& target)
    {
        // The problem text is copied into the lambda, but `target` is held by reference and
        // written when the option is met, long after this method has returned. It must outlive
        // parsing, as the fields of `result` do.
        return Value(names, valueName, help, [this, emptyProblem, &target](const std::string& value) {
            if (value.empty())
                Fail(emptyProblem);
            else
                target = value;
        });
    }

    CLI::Option* Folder(const std::string& names, const std::string& help, std::string& target)
    {
        // The name up to the first comma goes into the message: "-o,--output-dir" gives "-o".
        // Without a comma, as in "-C", the whole text is used.
        const std::string name = names.substr(0, names.find(','));
        return Text(names, "DIR", help, "option '" + name + "' needs a directory", target);
    }

    // Stores a whole number between `low` and `high`, both included. The cast to Number is
    // unchecked, so `high` must fit the type of `target`, unless that is as wide as the parsed
    // number.
    template <typename Number>
    CLI::Option* WholeNumber(const std::string& name, const std::string& help, std::uint64_t low, std::uint64_t high,
                             Number& target)
    {
        // The largest 64-bit value stands for no upper limit, so --max-pixels says "of at least 1"
        // where --width says "from 1 to 65535".
        const std::string range = high == std::numeric_limits<std::uint64_t>::max()
                                      ? "of at least " + std::to_string(low)
                                      : "from " + std::to_string(low) + " to " + std::to_string(high);
        return Value(name, "N", help, [this, name, low, high, range, &target](const std::string& value) {
            if (const auto number = ParseWholeNumber(value, low, high))
                target = static_cast<Number>(*number);
            else
                Fail("option '" + name + "' needs a whole number " + range + ", not '" + value + "'");
        });
    }

    void SizingMode(const std::string& name, const std::string& help)
    {
        Switch(name, help, [this, name] {
            // Repeating the same mode is harmless. A different one is reported, and the settings
            // of the first mode stay.
            if (!sizingMode.empty() && sizingMode != name) {
                Fail("options '" + sizingMode + "' and '" + name + "' choose different sizing modes; give one");
                return;
            }
            sizingMode = name;
            // All five flags are written each time, so a mode also switches off whatever was on by
            // default. --keep-size equals none of the names compared here and therefore leaves all
            // five false.
            BatchSettings& settings = result.settings;
            settings.autoFit = name == "--fit";
            settings.stretch = name == "--stretch";
            settings.autoWidth = name == "--auto-width";
            settings.autoHeight = name == "--auto-height";
            settings.fill = name == "--fill";
        });
    }

    void DeclareOptions()
    {
        // The callbacks below capture this reference. It refers to a member of the parser and not
        // to a local object, so it is still valid when they run during parsing.
        BatchSettings& settings = result.settings;

        // Each assignment to `group` puts the options declared after it under that heading, until
        // the next assignment.
        group = "Sources";
        Switch("-r,--recursive", "take image files from subfolders of a folder too; outputs mirror the subfolders",
               [this] { result.recursive = true; });
        Text("--files-from", "FILE", "read more paths from FILE, one a line ('-' reads standard input)",
             "option '--files-from' needs a file, or '-' for standard input", result.filesFrom);
        Switch("-0,--null", "paths in that list end with NUL, not newline", [this] { result.nullSeparated = true; });
        Value("--shard", "K/N",
              "keep only share K of N of the sources, by a hash of each one's path below its folder argument, "
              "so that N runs of one command, K = 1 to N, share the work",
              [this](const std::string& value) {
                  // The share is stored only when the text parses, so a bad K/N leaves the earlier
                  // value in place.
                  if (const auto shard = SourceShard::FromText(value))
                      result.shard = *shard;
                  else
                      Fail("option '--shard' needs K/N, whole numbers with 1 <= K <= N such as 2/4, not '" + value +
                           "'");
              });

        group = "Output";
        Folder("-o,--output-dir",
               "write into DIR (created when missing); sources stay relative to the current directory",
               settings.output.folder);
        Value("--name", "TEMPLATE",
              "output name, %s standing for the source's name without its extension (default %s); the format's "
              "extension is added",
              [this, &settings](const std::string& value) {
                  // A name, not a path: folders come from -o and -r.
                  if (value.empty() || value.find('/') != std::string::npos)
                      Fail("option '--name' needs a file name without '/', such as 'tn_%s'");
                  else
                      settings.output.nameTemplate = value;
              });
        Value("--format", "FORMAT",
              "output format: jpg (default), png, bmp, tga, tif, webp or avif, in any case; jpeg and tiff "
              "name jpg and tif; a list (webp,avif,jpg) writes every output in each",
              [this, &settings](const std::string& value) {
                  // The list is built apart from the settings, so an unknown name returns with the
                  // earlier formats still in force.
                  std::vector<ImageFormatId> formats;
                  for (const std::string_view item : ListItems(value)) {
                      const auto format = ParseFormatName(item);
                      if (!format) {
                          Fail("option '--format' needs one of jpg, png, bmp, tga, tif, webp, avif, not '" +
                               std::string(item) + "'");
                          return;
                      }
                      // Spellings of one format collapse here: "jpg,jpeg" is a single format and
                      // does not count as a list.
                      if (std::find(formats.begin(), formats.end(), *format) == formats.end())
                          formats.push_back(*format);
                  }
                  settings.outputFormat = formats.front();
                  // The list is filled only for two or more formats. "webp,avif,jpg" puts WebP in
                  // outputFormat and all three here, while "png" leaves this empty. Finish relies
                  // on that: empty means outputFormat alone. A second --format replaces the first
                  // one's list.
                  settings.outputFormats = formats.size() > 1 ? formats : std::vector<ImageFormatId>{};
              });
        Value("--quality", "N",
              "JPEG, WebP and AVIF quality 0-100 (default 75), or one per format (avif=50,webp=75,jpg=82)",
              [this, &settings](const std::string& value) {
                  // Noted so that Finish can warn when the chosen formats make no use of it; the
                  // number alone cannot tell a typed 75 from the default.
                  qualityGiven = true;
                  // A single '=' anywhere makes the value a list, in which every item needs its
                  // own format. "80,webp=70" is therefore refused at "80".
                  if (value.find('=') == std::string::npos) {
                      if (const auto number = ParseWholeNumber(value, 0, 100))
                          settings.quality = static_cast<std::int32_t>(*number);
                      else
                          Fail("option '--quality' needs a whole number from 0 to 100, not '" + value + "'");
                      return;
                  }
                  for (const std::string_view item : ListItems(value)) {
                      const std::size_t equals = item.find('=');
                      const auto format =
                          equals == std::string_view::npos ? std::nullopt : ParseFormatName(item.substr(0, equals));
                      // A missing '=', an unknown format and a number out of range all end as an
                      // empty `number`, so one test below covers the three.
                      const auto number = format ? ParseWholeNumber(item.substr(equals + 1), 0, 100) : std::nullopt;
                      if (!number) {
                          Fail("option '--quality' needs N or FORMAT=N items, N from 0 to 100, not '" + value + "'");
                          return;
                      }
                      // Keyed by format and not by spelling, so in "jpg=80,jpeg=82" the later 82
                      // is what remains.
                      settings.formatQuality[*format] = static_cast<std::int32_t>(*number);
                  }
              });
        Switch("--lossless", "WebP without loss (webp only; --quality unused)", [&settings] { settings.lossless = true; });
        Switch("--rgba", "convert to RGBA first (png, tga, tif, webp, avif)", [&settings] { settings.forceRGBA = true; });
        Text("--manifest", "FILE",
             "write FILE, JSON listing each source (its size, capture date, or why it failed) and its outputs "
             "(path, format, size, bytes), also when the run is interrupted",
             "option '--manifest' needs a file", result.manifestPath);
        Text("--gallery", "FILE",
             "write FILE, one HTML page showing the outputs in a grid, each linked to its source",
             "option '--gallery' needs a file", result.galleryPath);

        group = "Keeping outputs up to date";
        Switch("--update",
               "skip sources whose outputs the output folder's catalogue (DIR/.plavenor/catalogue.sqlite) has up to "
               "date, and make changed ones again in place",
               [this] { result.update = true; });
        Switch("--prune", "with --update: remove the outputs of sources gone from the folders given",
               [this] { result.prune = true; });
        Switch("--dry-run", "with --update: print what would be made, skipped, replaced and removed; write nothing",
               [this] { result.dryRun = true; });
        Text("--catalogue", "FILE", "keep the catalogue in FILE instead (a local disk for a shared output folder)",
             "option '--catalogue' needs a file", result.catalogue);

        // The modes share one heading and, through SizingMode, one set of flags, so that naming
        // two different ones is a problem.
        group = "Size (one mode; the box is --width x --height, default 100 x 75)";
        SizingMode("--fit", "fit inside the box, keeping the aspect ratio (default)");
        SizingMode("--stretch", "scale to exactly the box");
        SizingMode("--auto-width", "height from the box, width keeps the aspect ratio");
        SizingMode("--auto-height", "width from the box, height keeps the aspect ratio");
        SizingMode("--fill", "cover the box, keeping the aspect ratio, and crop to it");
        SizingMode("--keep-size", "keep each image's own size");
        WholeNumber("--width", "the box's width, 1-65535 pixels", 1, 65535, settings.width);
        WholeNumber("--height", "the box's height, 1-65535 pixels", 1, 65535, settings.height);
        Switch("--auto-crop", "remove empty margins before sizing", [&settings] { settings.autoCrop = true; });
        Switch("--shrink-only", "--fit, --auto-width and --auto-height never enlarge",
               [&settings] { settings.shrinkOnly = true; });
        Value("-s,--size", "SIZE",
              "the box as WxH, or N for N x N (the same as --width and --height); repeated or a list "
              "(160x120,320x240), one output per box from one read, named %s-%Wx%H unless --name names a size",
              [this, &settings](const std::string& value) {
                  const auto boxes = ParseOutputBoxList(value);
                  if (!boxes) {
                      Fail("option '-s' needs N or WxH, each from 1 to 65535, not '" + value + "'");
                      return;
                  }
                  // Width and height end up as the last box, while `sizes` collects every box,
                  // also across repeated options. "160x120,320x240" leaves 320 and 240 with two
                  // entries in the list. Finish empties a list of one, so that a later --width
                  // still counts.
                  for (const OutputBox& box : *boxes) {
                      settings.width = box.width;
                      settings.height = box.height;
                      settings.sizes.push_back(box);
                  }
              });
        Value("--crop-anchor", "NAME",
              "what --fill keeps: centre (default), attention (edges, saturated colour and skin tones) or "
              "entropy (the busiest detail)",
              [this, &settings](const std::string& value) {
                  // Lets Finish warn that the anchor has no effect without --fill, even when the
                  // anchor named is the default.
                  cropAnchorGiven = true;
                  if (value == "centre" || value == "center")
                      settings.cropAnchor = CropAnchor::Centre;
                  else if (value == "attention")
                      settings.cropAnchor = CropAnchor::Attention;
                  else if (value == "entropy")
                      settings.cropAnchor = CropAnchor::Entropy;
                  else
                      Fail("option '--crop-anchor' needs centre, attention or entropy, not '" + value + "'");
              });
        Value("--resampler", "NAME",
              "default: linear light, Lanczos-3, sizes rounded to the nearest pixel; classic: the original "
              "bicubic resampler and its truncated sizes, byte for byte",
              [this, &settings](const std::string& value) {
                  if (value == "default")
                      settings.resampler = ResamplerKind::Linear;
                  else if (value == "classic")
                      settings.resampler = ResamplerKind::Classic;
                  else
                      Fail("option '--resampler' needs default or classic, not '" + value + "'");
              });

        group = "Photos (each on by default)";
        Switch("--no-auto-orient", "keep the stored orientation, ignoring the Exif tag",
               [&settings] { settings.autoOrient = false; });
        Switch("--no-colour-management,--no-color-management",
               "keep the stored colour values, ignoring ICC profiles (also --no-color-management)",
               [&settings] { settings.colourManagement = false; });
        Value("--keep", "LIST",
              "metadata the outputs keep: none (default), or a comma list of exif, xmp, iptc, icc, all, and gps "
              "(GPS within Exif and XMP); jpg, png, tif and webp carry it",
              [this, &settings](const std::string& value) {
                  // Each --keep replaces the whole selection: "--keep exif" followed by "--keep
                  // icc" keeps only the ICC profile.
                  if (!ParseKeptMetadata(value, settings.keptMetadata))
                      Fail("option '--keep' needs none, all or a list of exif, xmp, iptc, icc, gps, not '" + value +
                           "'");
              });
        Value("--background", "COLOUR",
              "what transparency is laid on when the output drops alpha: #rrggbb, rrggbb or none (default "
              "#ffffff)",
              [this, &settings](const std::string& value) {
                  // "none" succeeds as well and empties the optional colour, which is different
                  // from leaving the default in place.
                  if (!ParseBackground(value, settings.background))
                      Fail("option '--background' needs #rrggbb, rrggbb or none, not '" + value + "'");
              });

        group = "Filters and scripts";
        Switch("--sharpen", "a 3x3 sharpening filter after sizing", [&settings] { settings.sharpen = true; });
        Switch("--blur", "a 3x3 blurring filter after sizing (not with --sharpen)", [&settings] { settings.blur = true; });
        Value("--script", "NAME",
              "run this script from the scripts folder on every file (NAME or NAME.lua); repeat it to run several, "
              "in the order given",
              [this, &settings](const std::string& value) {
                  if (value.empty())
                      Fail("option '--script' needs a script name");
                  else
                      settings.scripts.push_back(value);
              });
        // Only noted here. Finish turns it into the action when no problem was found, and does not
        // ask for files when it is set.
        Switch("--list-scripts",
               "print the names --script accepts (the .lua files and subfolders of the scripts folder) and exit",
               [this] { listScriptsWanted = true; });

        DeclareDesktopThumbnailOptions();

        // `group` must be set again here, because the call above changed it to its own heading.
        group = "Running";
        WholeNumber("--jobs",
                    "convert N files at a time (default: one per processor core; jobs with scripts run one at a "
                    "time)",
                    1, 256, settings.jobs);
        // One setting serves all the formats named in the help, although the field is called
        // fastJpeg.
        Switch("--fast",
               "read JPEG sources reduced (1/2, 1/4 or 1/8) and WebP sources reduced by a power of two while they "
               "stay twice the thumbnail's size, HEIC and AVIF sources from their stored thumbnail and camera RAW "
               "files from their embedded preview when that is: much faster, pixels close to but not exactly "
               "those of the default mode",
               [&settings] { settings.fastJpeg = true; });
        WholeNumber("--max-pixels", "refuse pictures larger than N pixels (default 268435456)", 1,
                    std::numeric_limits<std::uint64_t>::max(), settings.maxPixels);
        Folder("-C", "change to DIR first; files and outputs are then relative to DIR", result.directory);
        Switch("-q,--quiet", "no progress bar and no summary", [this] { result.quiet = true; });
        Switch("-v,--verbose", "print SOURCE -> OUTPUT for each file written", [this] { result.verbose = true; });
        // Help and version only raise a flag, so the rest of the line is still read. Finish lets
        // them win over any problem found on the way.
        Switch("-h,--help", "show this help", [this] { helpWanted = true; });
        Switch("--version", "show the version", [this] { versionWanted = true; });
    }

    // The file manager's thumbnailer and the desktop's thumbnail cache.
    void DeclareDesktopThumbnailOptions()
    {
        group = "Desktop thumbnails (PNG, fit in the box, never enlarged, read as with --fast)";
        Switch("--thumbnailer",
               "write the thumbnail of INPUT (a path or a file:// URI) to exactly OUTPUT, replacing it: "
               "plavenor-batch --thumbnailer -s SIZE INPUT OUTPUT, as file managers run it",
               [this] { thumbnailerWanted = true; });
        Value("--xdg-cache", "SIZE",
              "fill the desktop's thumbnail cache ($XDG_CACHE_HOME/thumbnails or ~/.cache/thumbnails) with the "
              "thumbnails of the files: normal (128), large (256), x-large (512) or xx-large (1024)",
              [this](const std::string& value) {
                  // Only a name that the lookup knows is stored, so thumbnailCacheSize never holds
                  // a rejected text.
                  if (FindThumbnailCacheSize(value)) {
                      result.thumbnailCacheSize = value;
                      cacheWanted = true;
                  } else {
                      Fail("option '--xdg-cache' needs normal, large, x-large or xx-large, not '" + value + "'");
                  }
              });
    }

    // The mode the desktop thumbnail options ask for, or a problem with them.
    void FinishDesktopThumbnailModes()
    {
        // The tests run from conflicts to success, and one branch at most is taken. The last two
        // set an action only when no problem has been recorded, also by earlier checks; otherwise
        // the action stays as it was. --thumbnailer counts the files on the line, which must be
        // exactly two.
        if (thumbnailerWanted && cacheWanted)
            Fail("options '--thumbnailer' and '--xdg-cache' exclude each other");
        else if ((thumbnailerWanted || cacheWanted) && result.settings.sizes.size() > 1)
            Fail(std::string("option '") + (thumbnailerWanted ? "--thumbnailer" : "--xdg-cache") +
                 "' makes one PNG of each source: give one size");
        else if (thumbnailerWanted && result.files.size() != 2)
            Fail("option '--thumbnailer' needs INPUT and OUTPUT, and nothing more");
        else if (thumbnailerWanted && firstProblem.empty())
            result.action = BatchCommandLine::Action::DesktopThumbnail;
        else if (cacheWanted && firstProblem.empty())
            result.action = BatchCommandLine::Action::FillThumbnailCache;
    }

    // Files, in order, and unknown options: the first of those is the error.
    void TakeUnmatched()
    {
        std::string unknown;
        // CLI11 labels each leftover. NONE is a plain argument, and so a file; POSITIONAL_MARK is
        // the "--" itself, which is dropped; other kinds look like options that were never
        // declared.
        for (const auto& [kind, argument] : missing_) {
            if (kind == CLI::detail::Classifier::NONE)
                result.files.push_back(argument);
            else if (kind != CLI::detail::Classifier::POSITIONAL_MARK && unknown.empty())
                unknown = argument;
        }
        if (unknown.empty())
            return;
        // Every long name is offered to the search, including alternative spellings such as
        // --no-color-management. Short names are left out.
        std::vector<std::string> known;
        for (const CLI::Option* option : get_options())
            for (const std::string& name : option->get_lnames())
                known.push_back("--" + name);
        std::string message = "unknown option '" + unknown + "'";
        if (const std::string nearest = NearestOptionName(unknown, known); !nearest.empty())
            message += "; did you mean '" + nearest + "'?";
        // Assigned directly and not through Fail, so an unknown option replaces a problem recorded
        // earlier, such as a bad value further left on the line.
        firstProblem = message;
    }

    // Checks what can be judged only once the whole line is known. All problems must be raised
    // before firstProblem is copied to the result, and the action is settled after that, because
    // help, version and the script list depend on whether there is an error.
    void Finish()
    {
        BatchSettings& settings = result.settings;
        if (settings.sharpen && settings.blur)
            Fail("options '--sharpen' and '--blur' exclude each other");
        if (settings.forceRGBA && !TakesAlpha(settings.outputFormat))
            Fail("option '--rgba' needs --format png, tga, tif, webp or avif");
        // The three options are tested in this order, so with several of them and no --update the
        // first one listed is named.
        for (const auto& [given, name] : {std::pair{result.prune, "--prune"}, std::pair{result.dryRun, "--dry-run"},
                                          std::pair{!result.catalogue.empty(), "--catalogue"}})
            if (given && !result.update)
                Fail(std::string("option '") + name + "' needs --update");
        if (result.nullSeparated && result.filesFrom.empty())
            Fail("option '-0' needs --files-from");
        // A line with only --help gets this problem too; it is cleared further down, once the
        // action is known.
        if (result.files.empty() && result.filesFrom.empty() && !listScriptsWanted)
            Fail("no files given");
        // Called after the checks above, because it chooses an action only while no problem is
        // recorded.
        FinishDesktopThumbnailModes();
        // One box is the box itself, which --width and --height may still change.
        if (settings.sizes.size() < 2)
            settings.sizes.clear();
        // The catalogue keeps one output for each source.
        if (result.update && OutputsPerSource(settings) > 1)
            Fail("option '--update' makes one output for each source: give one size and one format");

        // Options the chosen formats have no use for are taken and ignored.
        const std::vector<ImageFormatId> formats =
            settings.outputFormats.empty() ? std::vector<ImageFormatId>{settings.outputFormat} : settings.outputFormats;
        // The names joined by commas, as in "png,bmp", for the warnings that speak of all the
        // outputs together.
        std::string format;
        for (const ImageFormatId id : formats)
            format += (format.empty() ? "" : ",") + FormatButtonName(id);
        const bool webp = std::find(formats.begin(), formats.end(), ImageFormatId::WebP) != formats.end();
        // True when at least one output really uses a quality. With --lossless, "webp" alone gives
        // false, while "webp,jpg" gives true because of the JPEG.
        const bool lossy = std::any_of(formats.begin(), formats.end(), [&](ImageFormatId id) {
            return HasQuality(id) && !(id == ImageFormatId::WebP && settings.lossless);
        });
        if (settings.lossless && !webp)
            result.warnings.push_back("option '--lossless' is ignored: only --format webp has a lossless mode, not " +
                                      format);
        if (cropAnchorGiven && !settings.fill)
            result.warnings.push_back("option '--crop-anchor' is ignored: only --fill crops");
        // Two reasons lead to the same advice. Either no chosen format has a quality, as with png,
        // or the only one that has is WebP written without loss.
        if (qualityGiven && !std::any_of(formats.begin(), formats.end(), HasQuality))
            result.warnings.push_back("option '--quality' is ignored: --format " + format + " has no quality");
        else if (qualityGiven && !lossy)
            result.warnings.push_back("option '--quality' is ignored: --lossless has no quality");
        // Judged format by format: a list that mixes formats with and without metadata gets a
        // warning only for those without. An id that the format table does not know is passed
        // over.
        if (settings.keptMetadata.Any())
            for (const ImageFormatId id : formats)
                if (const ImageFormat* output = FindImageFormat(id); output && !CarriesMetadata(*output))
                    result.warnings.push_back("option '--keep' is ignored: --format " + FormatButtonName(id) +
                                              " carries no metadata");
        // Catches numbers that no output will use: "jpg=82" with only webp chosen, or "png=50",
        // since PNG has no quality even when it is an output.
        for (const auto& [id, quality] : settings.formatQuality)
            if (std::find(formats.begin(), formats.end(), id) == formats.end() || !HasQuality(id))
                result.warnings.push_back("option '--quality' for " + FormatButtonName(id) +
                                          " is ignored: no output has that format with a quality");
        if (!settings.output.nameTemplate.empty())
            for (std::string& warning : NameTemplateWarnings(settings.output.nameTemplate))
                result.warnings.push_back(std::move(warning));

        // The last point at which a recorded problem still reaches the caller; a Fail after this
        // line would be lost.
        result.error = firstProblem;
        // Help comes before version, and both replace an action chosen earlier for desktop
        // thumbnails.
        if (helpWanted)
            result.action = BatchCommandLine::Action::ShowHelp;
        else if (versionWanted)
            result.action = BatchCommandLine::Action::ShowVersion;
        const bool helpOrVersion = result.action == BatchCommandLine::Action::ShowHelp ||
                                   result.action == BatchCommandLine::Action::ShowVersion;
        // Help and version are shown even for a faulty line, so the error is dropped. Listing
        // scripts needs a line without errors.
        if (helpOrVersion)
            result.error.clear();
        else if (listScriptsWanted && result.error.empty())
            result.action = BatchCommandLine::Action::ListScripts;
        // Warnings describe a conversion that is about to run. With an error, or when only a text
        // or list is wanted, there is none.
        if (!result.error.empty() || helpOrVersion || result.action == BatchCommandLine::Action::ListScripts)
            result.warnings.clear();
    }

    // The option callbacks hold references into this object, so it has to stay at one address from
    // DeclareOptions to the end of parsing.
    BatchCommandLine result;
    // The heading for the next option declared; it has no further use once the declarations are
    // done.
    std::string group;
    // Empty means that no problem has been found, so a recorded message must never be empty.
    std::string firstProblem;
    // The mode option met first, as typed, to name both sides of a conflict. Empty while none was
    // given.
    std::string sizingMode;
    bool qualityGiven = false;
    bool cropAnchorGiven = false;
    bool helpWanted = false;
    bool versionWanted = false;
    bool listScriptsWanted = false;
    // --thumbnailer and --xdg-cache were given (the cache's size is in the result).
    bool thumbnailerWanted = false;
    // Kept next to thumbnailCacheSize so that the mode checks need not look at the size's text.
    bool cacheWanted = false;
};

} // namespace

// Each call builds a new parser, so nothing from an earlier command line carries over. The
// returned value is a copy and outlives the parser.
BatchCommandLine ParseBatchCommandLine(const std::vector<std::string>& arguments)
{
    return BatchCommandLineParser().Parse(arguments);
}

// The program's version comes first, then the build date, then one line for each library with its
// name and version.
std::string BatchVersionText()
{
    std::string text = std::string("plavenor-batch ") + PLAVENOR_VERSION + "\nbuilt " + PlavenorBuildDate() + "\n";
    for (const LibraryVersion& library : CoreLibraryVersions())
        text += library.name + " " + library.version + "\n";
    return text;
}

// Only the declarations are needed for the help page. No arguments are parsed, so the text is the
// same whatever was typed.
std::string BatchUsageText()
{
    return BatchCommandLineParser().help();
}
