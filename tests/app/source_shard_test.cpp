#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/BatchSources.h"
#include "app/SourceShard.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using Source = std::pair<std::string, std::string>; // file, output subfolder

SourceShard Shard(const std::string& text)
{
    const auto shard = SourceShard::FromText(text);
    EXPECT_TRUE(shard) << text;
    return shard.value_or(SourceShard());
}

// The expected values were computed apart from this code, from the
// published definition of 64-bit FNV-1a, with
//   python3 -c "h=14695981039346656037
//   for b in KEY.encode(): h=((h^b)*1099511628211)%2**64
//   print(h, [h%n+1 for n in (2,3,7)])"
// They must never change: machines, runs and versions must agree on every
// source's share. "a" is also FNV's own test vector 0xaf63dc4c8601ec8c.
struct PinnedKey {
    const char* key;
    std::uint64_t hash;
    std::uint64_t shareOf2, shareOf3, shareOf7;
};

TEST(SourceShardTest, HashesAndSharesArePinned)
{
    const PinnedKey pinned[] = {
        {"", 14695981039346656037u, 2, 3, 3},
        {"a", 12638187200555641996u, 1, 2, 6},
        {"a.jpg", 5478518674395084737u, 2, 3, 7},
        {"2024/jan/IMG_0001.JPG", 1136357729579971542u, 1, 1, 1},
        {"\xC3\xA9t\xC3\xA9/caf\xC3\xA9.png", 2803857118211280263u, 2, 3, 7}, // "été/café.png" in UTF-8
        {"photos/a b/c.bmp", 17970507180320702305u, 2, 2, 5},
    };
    for (const PinnedKey& p : pinned) {
        EXPECT_EQ(SourceShard::KeyHash(p.key), p.hash) << p.key;
        for (const auto& [count, share] : {std::pair {2, p.shareOf2}, {3, p.shareOf3}, {7, p.shareOf7}})
            for (std::uint64_t index = 1; index <= static_cast<std::uint64_t>(count); ++index)
                EXPECT_EQ(Shard(std::to_string(index) + "/" + std::to_string(count)).Keeps(p.key), index == share)
                    << p.key << " in " << index << "/" << count;
    }
}

TEST(SourceShardTest, ReadsOnlyKOfNWithKFromOneToN)
{
    using Share = std::tuple<const char*, std::uint64_t, std::uint64_t>;
    for (const auto& [text, index, count] :
         {Share {"1/1", 1, 1}, Share {"3/7", 3, 7}, Share {"7/7", 7, 7}, Share {"007/10", 7, 10},
          Share {"1/18446744073709551615", 1, 18446744073709551615u}}) {
        const auto shard = SourceShard::FromText(text);
        ASSERT_TRUE(shard) << text;
        EXPECT_EQ(shard->Index(), index) << text;
        EXPECT_EQ(shard->Count(), count) << text;
    }
    for (const char* text : {"", "/", "1", "1/", "/4", "0/4", "5/4", "1/0", "0/0", "-1/4", "+1/4", " 1/4", "1/4 ",
                             "1/4/8", "1.0/4", "a/b", "1/18446744073709551616", "2 / 4"})
        EXPECT_FALSE(SourceShard::FromText(text)) << text;
}

// A library of two folders and loose files, each folder nested two levels:
//   lib/{top1,top2,top3}.jpg lib/2023/{a..e}.jpg lib/2023/dec/{f..i}.jpg
//   lib/2024/{j..m}.jpg more/{n..q}.jpg more/x/{r..u}.jpg  loose{1..5}.jpg
class ShardedSourcesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::map<std::string, std::string> tree = {{"lib", "top1 top2 top3"},
                                                         {"lib/2023", "a b c d e"},
                                                         {"lib/2023/dec", "f g h i"},
                                                         {"lib/2024", "j k l m"},
                                                         {"more", "n o p q"},
                                                         {"more/x", "r s t u"},
                                                         {".", "loose1 loose2 loose3 loose4 loose5"}};
        for (const auto& [folder, names] : tree) {
            fs::create_directories(work.Path() / folder);
            std::size_t start = 0;
            while (start < names.size()) {
                const std::size_t end = std::min(names.find(' ', start), names.size());
                WriteBytes((work.Path() / folder / (names.substr(start, end - start) + ".jpg")).string(), {});
                start = end + 1;
            }
        }
    }

    static std::vector<Source> Pairs(const BatchSources& sources)
    {
        std::vector<Source> pairs;
        for (std::size_t i = 0; i < sources.files.size(); ++i)
            pairs.emplace_back(sources.files[i], sources.subfolders[i]);
        return pairs;
    }

    TemporaryDirectory work;
};

// Whether `part` is `whole` with some entries left out.
bool IsInOrderOf(const std::vector<Source>& part, const std::vector<Source>& whole)
{
    auto next = whole.begin();
    for (const Source& source : part) {
        next = std::find(next, whole.end(), source);
        if (next == whole.end())
            return false;
        ++next;
    }
    return true;
}

struct ShardedRun {
    const char* label;
    Strings arguments;
    Strings listed;
    bool recursive;
};

// Every N splits each run into N shares that together are the whole run,
// with no source in two of them, each in the run's order and with the
// output subfolder the whole run gives it.
TEST_F(ShardedSourcesTest, SharesPartitionTheRun)
{
    const ShardedRun runs[] = {
        {"oneFolder", {"lib"}, {}, false},
        {"nested", {"lib"}, {}, true},
        {"severalFolders", {"lib", "more/"}, {}, true},
        {"foldersFilesAndList",
         {"lib/2023", "loose1.jpg", "more"},
         {"loose2.jpg", "lib/2024/j.jpg", "./loose3.jpg"},
         true},
    };
    const ScopedWorkingDirectory inWork(work.Path());
    for (const ShardedRun& run : runs) {
        const std::vector<Source> whole = Pairs(ExpandBatchSources(run.arguments, run.listed, run.recursive, "out"));
        ASSERT_GE(whole.size(), 3u) << run.label;
        for (const int count : {1, 2, 3, 7}) {
            std::vector<Source> joined;
            int nonEmpty = 0;
            for (int index = 1; index <= count; ++index) {
                const SourceShard shard = Shard(std::to_string(index) + "/" + std::to_string(count));
                const std::vector<Source> share =
                    Pairs(ExpandBatchSources(run.arguments, run.listed, run.recursive, "out", shard));
                EXPECT_TRUE(IsInOrderOf(share, whole))
                    << run.label << " share " << index << "/" << count << " is not in the run's order";
                nonEmpty += !share.empty();
                joined.insert(joined.end(), share.begin(), share.end());
            }
            std::vector<Source> sortedWhole = whole;
            std::sort(sortedWhole.begin(), sortedWhole.end());
            std::sort(joined.begin(), joined.end());
            EXPECT_EQ(joined, sortedWhole) << run.label << " in " << count << " shares";
            // A hash that put everything in one share would pass the above.
            EXPECT_GE(nonEmpty, std::min(count, 2)) << run.label << " in " << count << " shares";
        }
    }
}

// The key is the path below the folder argument, so a library keeps its
// shares wherever it is mounted; a given path is normalised first.
TEST_F(ShardedSourcesTest, ShareDependsOnThePathBelowTheFolderArgument)
{
    fs::create_directories(work.Path() / "mnt" / "disk");
    fs::copy(work.Path() / "lib", work.Path() / "mnt" / "disk" / "library", fs::copy_options::recursive);
    const ScopedWorkingDirectory inWork(work.Path());
    for (const char* text : {"1/3", "2/3", "3/3", "4/7"}) {
        const SourceShard shard = Shard(text);
        const BatchSources here = ExpandBatchSources({"lib"}, {}, true, {}, shard);
        const BatchSources there =
            ExpandBatchSources({(work.Path() / "mnt/disk/library/").string()}, {}, true, {}, shard);
        Strings hereNames, thereNames;
        for (const std::string& file : here.files)
            hereNames.push_back(file.substr(std::string("lib/").size()));
        for (const std::string& file : there.files)
            thereNames.push_back(fs::relative(file, work.Path() / "mnt/disk/library").generic_string());
        EXPECT_EQ(hereNames, thereNames) << text;
        EXPECT_EQ(here.subfolders, there.subfolders) << text;

        for (const char* spelled : {"./loose1.jpg", "lib/../loose1.jpg", ".//loose1.jpg"}) {
            EXPECT_EQ(ExpandBatchSources({spelled}, {}, false, {}, shard).files.size(),
                      ExpandBatchSources({"loose1.jpg"}, {}, false, {}, shard).files.size())
                << spelled << " in " << text;
        }
    }
}

} // namespace
