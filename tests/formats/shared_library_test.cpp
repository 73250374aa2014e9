/*
 * Checks that codec libraries are opened at run time, and only when needed. The parameterised
 * cases bind a single symbol through SharedLibrary, while the function-table tests go through
 * OpenFunctionTable, which hands back a filled struct of pointers or null and records a codec
 * failure unless the caller can do without the library. The last test converts real files and asks
 * the dynamic loader after each batch what is present, so the order of its conversions matters.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "app/BatchDriver.h"
#include "formats/SharedLibrary.h"
#include "support/ImageFixtures.h"
#include "support/ParamNames.h"
#include "support/TestSupport.h"

namespace {

struct LibraryCase {
    const char* name;
    const char* soname;
    const char* symbol;
    bool usable;
    const char* errorMentions;
};

// GoogleTest finds this by argument-dependent lookup and prints a case as its name instead of a
// dump of its bytes.
void PrintTo(const LibraryCase& c, std::ostream* os) { *os << c.name; }

class SharedLibraryTest : public ::testing::TestWithParam<LibraryCase> {};

TEST_P(SharedLibraryTest, BindsWhatTheLibraryHasAndNamesWhatIsMissing)
{
    const LibraryCase& c = GetParam();
    SharedLibrary library(c.soname);
    decltype(&::zlibVersion) function = nullptr;
    library.Bind(function, c.symbol);
    EXPECT_EQ(library.IsUsable(), c.usable) << library.Error();
    EXPECT_NE(library.Error().find(c.errorMentions), std::string::npos) << library.Error();
    if (c.usable)
        EXPECT_STREQ(function(), zlibVersion());
    else
        EXPECT_EQ(function, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, SharedLibraryTest,
    ::testing::Values(LibraryCase{"present", "libz.so.1", "zlibVersion", true, ""},
                      LibraryCase{"missingSymbol", "libz.so.1", "zlibNoSuchFunction", false, "zlibNoSuchFunction"},
                      LibraryCase{"missingLibrary", "libplavenor-absent.so.7", "zlibVersion", false,
                                  "libplavenor-absent.so.7"}),
    NameFromPrintedParam());

struct ZlibFunctions {
    // The `::` is required: the member has the same name as zlib's function, and the type must
    // come from the global one.
    decltype(&::zlibVersion) zlibVersion = nullptr;
};

// Opens `soname` as a table of zlib's functions.
template <int Id>
const ZlibFunctions* OpenZlibTable(const char* soname, MissingLibrary missing = MissingLibrary::IsFailure)
{
    // The lambda has a different type for each Id, so tables asked for under different Ids can be
    // kept apart. Calls meant to meet the same table have to use the same Id.
    return OpenFunctionTable<ZlibFunctions>(
        soname,
        [](SharedLibrary& library, ZlibFunctions& table) { library.Bind(table.zlibVersion, "zlibVersion"); },
        missing);
}

TEST(FunctionTableTest, OpensOnceAndGivesAMissingLibrarysReasonOnEveryCall)
{
    const ZlibFunctions* zlib = OpenZlibTable<0>("libz.so.1");
    ASSERT_NE(zlib, nullptr);
    EXPECT_EQ(OpenZlibTable<0>("libz.so.1"), zlib);
    EXPECT_STREQ(zlib->zlibVersion(), zlibVersion());

    for (int call = 0; call < 2; ++call) {
        // Cleared inside the loop so that the second call has to record the reason again rather
        // than pass on what the first one left.
        ClearCodecFailure();
        EXPECT_EQ(OpenZlibTable<1>("libplavenor-absent.so.7"), nullptr);
        EXPECT_EQ(LastCodecFailure().status, CodecStatus::Unsupported);
        EXPECT_NE(LastCodecFailure().reason.find("libplavenor-absent.so.7"), std::string::npos)
            << LastCodecFailure().reason;
    }
}

TEST(FunctionTableTest, AMissingLibraryTheCallerDoesWithoutIsNoFailure)
{
    ClearCodecFailure();
    EXPECT_EQ(OpenZlibTable<2>("libplavenor-absent.so.7", MissingLibrary::IsFine), nullptr);
    EXPECT_EQ(LastCodecFailure().status, CodecStatus::Ok);
}

bool IsLoaded(const char* soname)
{
    // RTLD_NOLOAD yields a handle only if the library is already resident; without it this check
    // would load the library itself. A handle obtained this way still adds a reference, hence the
    // dlclose.
    void* handle = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

std::size_t Converted(const std::vector<std::string>& files)
{
    struct Counter : BatchObserver {
        void FileFinished(const BatchFileReport& report) override { produced += report.outcome.Produced(); }
        std::size_t produced = 0;
    } counter;
    BatchSettings settings;
    settings.outputFormat = ImageFormatId::Bmp;
    ConvertFiles(settings, files, counter);
    return counter.produced;
}

// Each test runs in a process of its own, so nothing else has loaded them.
TEST(CodecLibraryLoadingTest, HeifAndJpegXlLoadOnlyWhenAFileOfTheirsIsMet)
{
    TemporaryDirectory output;
    ScopedWorkingDirectory cwd{output.Path()};
    const std::string bmp = output.File("source.bmp");
    ASSERT_TRUE(WriteBmpFile(bmp, RandomImage(40, 30, 3, 7)));
    EXPECT_EQ(Converted({bmp, TestDataPath("modern/lossy.webp"), TestDataPath("modern/plain.gif")}), 3u);
    EXPECT_FALSE(IsLoaded(PLAVENOR_HEIF_SONAME));
    EXPECT_FALSE(IsLoaded(PLAVENOR_JXL_SONAME));

    // A loaded library may stay for the rest of the process, so each check for absence has to come
    // before the conversion that brings that library in.
    EXPECT_EQ(Converted({TestDataPath("modern/rgb.heic")}), 1u);
    EXPECT_TRUE(IsLoaded(PLAVENOR_HEIF_SONAME));
    EXPECT_FALSE(IsLoaded(PLAVENOR_JXL_SONAME));

    EXPECT_FALSE(IsLoaded(PLAVENOR_JXL_THREADS_SONAME));

    // Without its thread runner the file would still decode, on one thread.
    EXPECT_EQ(Converted({TestDataPath("modern/lossy.jxl")}), 1u);
    EXPECT_TRUE(IsLoaded(PLAVENOR_JXL_SONAME));
    EXPECT_TRUE(IsLoaded(PLAVENOR_JXL_THREADS_SONAME));
}

} // namespace
