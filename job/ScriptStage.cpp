/*
 * Runs a job's scripts one after another on the same working image and gathers what came of them.
 * Settings reach the script functions through the shared `scriptContext`, filled before the first
 * script; the files and failures recorded there are moved into the outcome after the last. The
 * result tells the caller whether Save was used.
 */
#include "job/ScriptStage.h"

#include "image/Image.h"
#include "script/Lua.h"
#include "script/ScopedScriptImage.h"
#include "script/ScriptContext.h"
#include "script/ScriptRegistration.h"

namespace {

// Drops what loading and running a script left on the Lua stack, however the
// run ends, so the stack does not grow with every file.
class ScopedStackTop {
public:
    explicit ScopedStackTop(CLua& luaHost) : lua(luaHost), top(luaHost.GetStackTop()) {}
    ~ScopedStackTop() { lua.SetStackTop(top); }
    ScopedStackTop(const ScopedStackTop&) = delete;
    ScopedStackTop& operator=(const ScopedStackTop&) = delete;

private:
    CLua& lua;
    int top;
};

// Lua's message usually starts with "scripts/NAME:LINE:"; errors raised
// without a position get the script's path in front.
std::string ScriptMessage(const std::string& path, const std::string& message)
{
    // A message that already names the path is kept; for a script `a.lua`, a plain `boom` becomes
    // `scripts/a.lua: boom`.
    if (message.starts_with(path + ":") || message.starts_with("cannot read " + path))
        return message;
    return path + ": " + message;
}

} // namespace

bool RunScriptStage(CLua& lua, CImage& working, const std::vector<std::string>& scripts,
                    const std::string& outputName, std::int32_t quality,
                    const std::optional<BackgroundColour>& background, ConversionOutcome& outcome)
{
    if (scripts.empty())
        return false;
    RegisterScriptFunctions(lua);

    const std::size_t count = scripts.size();
    scriptContext.outputName = outputName;
    scriptContext.outputQuality = quality;
    scriptContext.background = background;
    // Starts at 1, so a higher value after the loop means that Save was called, whether or not a
    // file was written.
    scriptContext.saveCounter = 1;
    scriptContext.progressStep = 1.0f / static_cast<float>(count);
    scriptContext.savedFiles.clear();
    scriptContext.saveFailures.clear();

    for (std::size_t i = 0; i < count; ++i) {
        // Percent done before script i: with three scripts 0, 33 and 66, the fraction being cut
        // off.
        scriptContext.progressBase =
            static_cast<std::uint32_t>(static_cast<double>(i) / static_cast<double>(count) * 100.0);
        ScopedScriptImage open(working);
        // Declared inside the loop so that each script's leftovers go before the next one runs;
        // the error message is read from the stack top before this destructor cuts it.
        ScopedStackTop stack(lua);
        const std::string path = "scripts/" + scripts[i];
        if (!lua.LoadScript(path.c_str()) || !lua.CallFunction(nullptr, {}, 0))
            outcome.messages.push_back(ScriptMessage(path, lua.TopMessage()));
    }

    const bool saved = scriptContext.saveCounter > 1;
    for (std::string& failure : scriptContext.saveFailures)
        outcome.messages.push_back("Save: " + failure);
    if (saved) {
        outcome.writtenFiles.insert(outcome.writtenFiles.end(), scriptContext.savedFiles.begin(),
                                    scriptContext.savedFiles.end());
        if (scriptContext.savedFiles.empty())
            outcome.failureReason = scriptContext.saveFailures.empty()
                                        ? "the scripts' Save calls wrote no file"
                                        : "Save wrote no file: " + scriptContext.saveFailures.front();
    }
    scriptContext.savedFiles.clear();
    scriptContext.saveFailures.clear();
    return saved;
}
