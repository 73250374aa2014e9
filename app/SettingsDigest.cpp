/*
 * Writes the settings that shape an output into one labelled text and hashes it, so that two runs
 * compare equal exactly when these texts match. Settings without effect for the chosen format are
 * left out of the text, and the scripts are read from disk at each call, so editing one changes
 * the digest.
 */
#include "app/SettingsDigest.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/Sha256Digest.h"
#include "script/ScriptCheck.h"

namespace {

// WebP counts only when lossy; its lossless mode gets a line of its own in the digest instead.
bool UsesQuality(const BatchSettings& settings)
{
    switch (settings.outputFormat) {
    case ImageFormatId::Jpeg:
    case ImageFormatId::Avif:
        return true;
    case ImageFormatId::WebP:
        return !settings.lossless;
    default:
        return false;
    }
}

// The sizing mode by the precedence the job gives the flags.
const char* SizingModeName(const BatchSettings& settings)
{
    // The first flag set wins: with autoFit and stretch both set the mode is "fit".
    if (settings.autoFit)
        return "fit";
    if (settings.autoWidth)
        return "auto-width";
    if (settings.autoHeight)
        return "auto-height";
    if (settings.stretch)
        return "stretch";
    return "keep-size";
}

// A name that does not resolve is tried as it stands. A script that cannot be opened gives an
// empty text, not an error.
std::string ScriptContents(const BatchSettings& settings, const std::string& name)
{
    std::string file = ResolveScriptName(settings.scriptFolder, name);
    std::ifstream script(settings.scriptFolder + "/" + (file.empty() ? name : file), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(script), std::istreambuf_iterator<char>());
}

} // namespace

std::string OutputSettingsDigest(const BatchSettings& settings)
{
    std::ostringstream text;
    text << "pipeline " << kPipelineVersion << "\nformat " << static_cast<int>(settings.outputFormat) << '\n';
    // Clamped so that 100 and 120 give the same text.
    if (UsesQuality(settings))
        text << "quality " << std::clamp(settings.quality, 0, 100) << '\n';
    if (settings.outputFormat == ImageFormatId::WebP && settings.lossless)
        text << "lossless\n";
    const std::string mode = SizingModeName(settings);
    text << "size " << mode;
    if (mode != "keep-size")
        text << ' ' << settings.width << 'x' << settings.height;
    text << "\nshrink-only " << settings.shrinkOnly << "\nauto-crop " << settings.autoCrop << "\nrgba "
         << settings.forceRGBA << "\nfilter " << (settings.sharpen ? "sharpen" : settings.blur ? "blur" : "none")
         << "\nauto-orient " << settings.autoOrient << "\ncolour-management " << settings.colourManagement
         << "\nfast " << settings.fastJpeg << "\nbackground ";
    if (settings.background)
        text << int{settings.background->red} << ',' << int{settings.background->green} << ','
             << int{settings.background->blue};
    else
        text << "none";
    for (const std::string& name : settings.scripts) {
        // The size goes before the contents to mark where they end, so a script holding a line
        // like "script x 5" cannot pass for two scripts.
        const std::string contents = ScriptContents(settings, name);
        text << "\nscript " << name << ' ' << contents.size() << '\n' << contents;
    }
    return Sha256Hex(text.str());
}
