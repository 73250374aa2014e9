#include "cli/BatchOptions.h"

#include <cctype>
#include <charconv>
#include <optional>
#include <string_view>
#include <type_traits>

#include "app/LibraryVersions.h"

namespace {

struct FormatName {
    const char* name;
    ImageFormatId id;
};

// The names of the window's format buttons.
constexpr FormatName kFormatNames[] = {
    {"jpg", ImageFormatId::Jpeg}, {"png", ImageFormatId::Png}, {"bmp", ImageFormatId::Bmp},
    {"tga", ImageFormatId::Tga},  {"tif", ImageFormatId::Tiff},
};

std::optional<ImageFormatId> ParseFormatName(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const FormatName& format : kFormatNames)
        if (lower == format.name)
            return format.id;
    return std::nullopt;
}

// Decimal digits only, within [low, high].
std::optional<unsigned long> ParseWholeNumber(std::string_view text, unsigned long low, unsigned long high)
{
    unsigned long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, failure] = std::from_chars(text.data(), end, value);
    if (text.empty() || failure != std::errc() || stop != end || value < low || value > high)
        return std::nullopt;
    return value;
}

// "#rrggbb", "rrggbb" (hex digits, either case) or "none" (no background).
// False, with `background` untouched, for anything else.
bool ParseBackground(std::string_view text, std::optional<BackgroundColour>& background)
{
    if (text == "none") {
        background.reset();
        return true;
    }
    if (text.starts_with('#'))
        text.remove_prefix(1);
    if (text.size() != 6)
        return false;
    std::uint8_t samples[3] = {};
    for (std::size_t i = 0; i < 3; ++i) {
        const char* first = text.data() + 2 * i;
        const auto [stop, failure] = std::from_chars(first, first + 2, samples[i], 16);
        if (failure != std::errc() || stop != first + 2)
            return false;
    }
    background = BackgroundColour{samples[0], samples[1], samples[2]};
    return true;
}

bool TakesAlpha(ImageFormatId format)
{
    return format == ImageFormatId::Png || format == ImageFormatId::Tga || format == ImageFormatId::Tiff;
}

class CommandLineParser {
public:
    explicit CommandLineParser(const std::vector<std::string>& commandArguments) : arguments(commandArguments) {}

    BatchCommandLine Parse()
    {
        bool optionsEnded = false;
        for (next = 0; next < arguments.size();) {
            const std::string& argument = arguments[next++];
            if (optionsEnded || argument == "-" || argument.empty() || argument[0] != '-')
                result.files.push_back(argument);
            else if (argument == "--")
                optionsEnded = true;
            else if (argument.rfind("-C", 0) == 0)
                TakeDirectory(argument);
            else
                TakeOption(argument);
        }
        Finish();
        return result;
    }

private:
    void Fail(const std::string& message)
    {
        if (result.error.empty())
            result.error = message;
    }

    // The value of a value option: after '=' or the next argument.
    std::optional<std::string> TakeValue(const std::string& name, const std::optional<std::string>& attached)
    {
        if (attached)
            return attached;
        if (next < arguments.size())
            return arguments[next++];
        Fail("option '" + name + "' needs a value");
        return std::nullopt;
    }

    void TakeDirectory(const std::string& argument)
    {
        std::optional<std::string> attached;
        if (argument.size() > 2)
            attached = argument.substr(2);
        if (const auto value = TakeValue("-C", attached)) {
            if (value->empty())
                Fail("option '-C' needs a directory");
            else
                result.directory = *value;
        }
    }

    void TakeNumber(const std::string& name, const std::optional<std::string>& attached, unsigned long low,
                    unsigned long high, auto& target)
    {
        const auto value = TakeValue(name, attached);
        if (!value)
            return;
        if (const auto number = ParseWholeNumber(*value, low, high))
            target = static_cast<std::remove_reference_t<decltype(target)>>(*number);
        else
            Fail("option '" + name + "' needs a whole number from " + std::to_string(low) + " to " +
                 std::to_string(high) + ", not '" + *value + "'");
    }

    void TakeSizingMode(const std::string& name)
    {
        if (!sizingMode.empty() && sizingMode != name) {
            Fail("options '" + sizingMode + "' and '" + name + "' choose different sizing modes; give one");
            return;
        }
        sizingMode = name;
        BatchSettings& settings = result.settings;
        settings.autoFit = name == "--fit";
        settings.stretch = name == "--stretch";
        settings.autoWidth = name == "--auto-width";
        settings.autoHeight = name == "--auto-height";
    }

    void TakeOption(const std::string& argument)
    {
        std::string name = argument;
        std::optional<std::string> attached;
        if (const std::size_t equals = argument.find('='); argument.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = argument.substr(0, equals);
            attached = argument.substr(equals + 1);
        }
        BatchSettings& settings = result.settings;

        if (name == "--format") {
            if (const auto value = TakeValue(name, attached)) {
                if (const auto format = ParseFormatName(*value))
                    settings.outputFormat = *format;
                else
                    Fail("option '--format' needs one of jpg, png, bmp, tga, tif, not '" + *value + "'");
            }
            return;
        }
        if (name == "--quality")
            return TakeNumber(name, attached, 0, 100, settings.quality);
        if (name == "--width")
            return TakeNumber(name, attached, 1, 65535, settings.width);
        if (name == "--height")
            return TakeNumber(name, attached, 1, 65535, settings.height);
        if (name == "--jobs")
            return TakeNumber(name, attached, 1, 256, settings.jobs);
        if (name == "--background") {
            if (const auto value = TakeValue(name, attached)) {
                if (!ParseBackground(*value, settings.background))
                    Fail("option '--background' needs #rrggbb, rrggbb or none, not '" + *value + "'");
            }
            return;
        }
        if (name == "--script") {
            if (const auto value = TakeValue(name, attached)) {
                if (value->empty())
                    Fail("option '--script' needs a script name");
                else
                    settings.scripts.push_back(*value);
            }
            return;
        }

        // The rest are switches.
        if (attached) {
            Fail("option '" + name + "' takes no value");
            return;
        }
        if (name == "--fit" || name == "--stretch" || name == "--auto-width" || name == "--auto-height" ||
            name == "--keep-size")
            TakeSizingMode(name);
        else if (name == "--auto-crop")
            settings.autoCrop = true;
        else if (name == "--rgba")
            settings.forceRGBA = true;
        else if (name == "--fast")
            settings.fastJpeg = true;
        else if (name == "--shrink-only")
            settings.shrinkOnly = true;
        else if (name == "--no-auto-orient")
            settings.autoOrient = false;
        else if (name == "--no-colour-management")
            settings.colourManagement = false;
        else if (name == "--sharpen")
            settings.sharpen = true;
        else if (name == "--blur")
            settings.blur = true;
        else if (name == "--quiet" || name == "-q")
            result.quiet = true;
        else if (name == "--help" || name == "-h")
            helpWanted = true;
        else if (name == "--version")
            versionWanted = true;
        else if (name == "--list-scripts")
            listScriptsWanted = true;
        else
            Fail("unknown option '" + argument + "'");
    }

    void Finish()
    {
        const BatchSettings& settings = result.settings;
        if (settings.sharpen && settings.blur)
            Fail("options '--sharpen' and '--blur' exclude each other");
        if (settings.forceRGBA && !TakesAlpha(settings.outputFormat))
            Fail("option '--rgba' needs --format png, tga or tif");
        if (result.files.empty() && !listScriptsWanted)
            Fail("no files given");

        if (helpWanted)
            result.action = BatchCommandLine::Action::ShowHelp;
        else if (versionWanted)
            result.action = BatchCommandLine::Action::ShowVersion;
        if (result.action != BatchCommandLine::Action::Convert)
            result.error.clear();
        else if (listScriptsWanted && result.error.empty())
            result.action = BatchCommandLine::Action::ListScripts;
    }

    const std::vector<std::string>& arguments;
    std::size_t next = 0;
    BatchCommandLine result;
    std::string sizingMode;
    bool helpWanted = false;
    bool versionWanted = false;
    bool listScriptsWanted = false;
};

} // namespace

BatchCommandLine ParseBatchCommandLine(const std::vector<std::string>& arguments)
{
    return CommandLineParser(arguments).Parse();
}

std::string BatchVersionText()
{
    std::string text = std::string("plavenor-batch ") + PLAVENOR_VERSION + "\nbuilt " + PlavenorBuildDate() + "\n";
    for (const LibraryVersion& library : CoreLibraryVersions())
        text += library.name + " " + library.version + "\n";
    return text;
}

const char* BatchUsageText()
{
    return "Usage: plavenor-batch [options] FILE...\n"
           "Makes thumbnails of image files (JPEG, BMP, PNG, TGA, TIFF) in the current directory,\n"
           "each named after its source. An existing file is never overwritten: the new one is\n"
           "named \"NAME copy.EXT\", \"NAME copy 2.EXT\" and so on.\n"
           "\n"
           "Output:\n"
           "  --format jpg|png|bmp|tga|tif  output format (default jpg)\n"
           "  --quality N                   JPEG quality 0-100 (default 75)\n"
           "  --rgba                        convert to RGBA first (png, tga and tif only)\n"
           "Size (one mode; the box is --width x --height, default 100 x 75):\n"
           "  --fit                         fit inside the box, keeping the aspect ratio (default)\n"
           "  --stretch                     scale to exactly the box\n"
           "  --auto-width                  height from the box, width keeps the aspect ratio\n"
           "  --auto-height                 width from the box, height keeps the aspect ratio\n"
           "  --keep-size                   keep each image's own size\n"
           "  --width N, --height N         the box, 1-65535 pixels\n"
           "  --auto-crop                   remove empty margins before sizing\n"
           "  --shrink-only                 --fit, --auto-width and --auto-height never enlarge\n"
           "Photos (each on by default):\n"
           "  --no-auto-orient              keep the stored orientation, ignoring the Exif tag\n"
           "  --no-colour-management        keep the stored colour values, ignoring ICC profiles\n"
           "  --background COLOUR           what transparency is laid on when the output drops\n"
           "                                alpha: #rrggbb, rrggbb or none (default #ffffff)\n"
           "Filters and scripts:\n"
           "  --sharpen | --blur            one 3x3 filter after sizing\n"
           "  --script NAME                 run this script from the scripts folder on every\n"
           "                                file; repeat it to run several, in the order given\n"
           "  --list-scripts                print the names --script accepts (the .lua files\n"
           "                                and subfolders of the scripts folder) and exit\n"
           "Running:\n"
           "  --jobs N                      convert N files at a time (default: one per\n"
           "                                processor core; jobs with scripts run one at a time)\n"
           "  --fast                        read JPEG sources reduced (1/2, 1/4 or 1/8) while they\n"
           "                                stay twice the thumbnail's size: much faster, pixels\n"
           "                                close to but not exactly those of the default mode\n"
           "  -C DIR                        change to DIR first; files and outputs are then\n"
           "                                relative to DIR\n"
           "  -q, --quiet                   no progress bar and no summary\n"
           "  -h, --help                    show this help\n"
           "  --version                     show the version\n"
           "  --                            end of options; what follows are files\n"
           "\n"
           "A file that produces no output gets a line with the reason on standard error.\n"
           "Exit status: 0 when every file was written, 1 when some were not, 2 for a usage error.\n";
}
