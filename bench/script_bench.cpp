/*
 * Times a Lua script that inverts a 1024 x 768 image pixel by pixel, run through the job's script
 * stage. The script is written to a scripts folder inside a new temporary directory, which becomes
 * the current directory for the run and is removed afterwards.
 */
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "image/Image.h"
#include "job/ScriptStage.h"
#include "script/Lua.h"

namespace {

namespace fs = std::filesystem;

// Inverts every pixel through the script functions: one GetPixel and one
// SetPixel call per pixel, plus one GetImage.
constexpr const char* kInvertScript = R"(local width, height = GetImage()
for y = 0, height - 1 do
  for x = 0, width - 1 do
    local r, g, b = GetPixel(x, y)
    SetPixel(x, y, 255 - r, 255 - g, 255 - b)
  end
end
)";

void BM_ScriptInvertPerPixel(benchmark::State& state)
{
    constexpr std::uint32_t kWidth = 1024;
    constexpr std::uint32_t kHeight = 768;
    // mkdtemp replaces the six X's in place, so the string must be writable and names the real
    // folder afterwards.
    std::string folder = (fs::temp_directory_path() / "plavenor-bench-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        state.SkipWithError("cannot create a temporary folder");
        return;
    }
    const fs::path previous = fs::current_path();
    fs::create_directory(fs::path(folder) / "scripts");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the script is run.
    std::ofstream(fs::path(folder) / "scripts" / "invert.lua") << kInvertScript;
    fs::current_path(folder);

    CImage image;
    image.Allocate(kWidth, kHeight, 3);
    CLua lua;
    for (auto _ : state) {
        ConversionOutcome outcome;
        RunScriptStage(lua, image, {"invert.lua"}, "out.bmp", 75, std::nullopt, outcome);
        if (!outcome.messages.empty()) {
            state.SkipWithError(outcome.messages.front().c_str());
            break;
        }
        benchmark::DoNotOptimize(image.GetData());
    }
    // 2 x 1024 x 768 + 1 = 1572865 calls in a run, reported as a rate per second.
    const double callsPerRun = 2.0 * kWidth * kHeight + 1.0;
    state.counters["script_calls"] =
        benchmark::Counter(callsPerRun * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kWidth * kHeight);

    // An error inside the loop breaks out to here, so the old directory is restored before the
    // temporary one is deleted.
    fs::current_path(previous);
    fs::remove_all(folder);
}

} // namespace

BENCHMARK(BM_ScriptInvertPerPixel)->Unit(benchmark::kMillisecond);
