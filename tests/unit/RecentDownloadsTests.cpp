// The downloads popover's listing of the download folder.

#include "services/desktop/RecentDownloads.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace orvane;
using namespace orvane::testing;

namespace {

namespace fs = std::filesystem;

// Checks how download items are ordered and cut to a limit, first on hand-made items and then on a
// real folder in the test environment's temporary directory. The folder listing hands its result
// to a callback, so those tests run the main loop until the callback has stored a list. Both paths
// are then reduced to names in order, which is what the expectations compare.
std::vector<std::string> names(const std::vector<DownloadListItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items)
        out.push_back(item.name);
    return out;
}

TEST(RecentDownloads, NewestFirstThenNaturalNameOrderThenGivenOrder) {
    const Date day = dateFromReferenceSeconds(800'000'000);
    const Date later = day + std::chrono::hours(1);
    auto item = [](const char* name, Date date) {
        return DownloadListItem{fs::path("/d") / name, name, date};
    };
    // Seven items against a limit of 6: "old.iso", nine hours older, is the one cut.
    std::vector<DownloadListItem> items{
        item("report10.pdf", day),
        item("Report2.pdf", day),
        item("new.zip", later),
        item("b.txt", day),
        item("a.txt", day),
        item("A.txt", day),
        item("old.iso", day - std::chrono::hours(9)),
    };
    // "A.txt" and "a.txt" are equal without case: the given order stands.
    EXPECT_EQ(
        names(DownloadListItem::newestFirst(items, 6)),
        (std::vector<std::string>{"new.zip", "a.txt", "A.txt", "b.txt", "Report2.pdf", "report10.pdf"}));
    EXPECT_EQ(names(DownloadListItem::newestFirst(items, 2)), (std::vector<std::string>{"new.zip", "a.txt"}));
}

class RecentDownloadsFolder : public EnvironmentTest {};

TEST_F(RecentDownloadsFolder, ListsTheNewestSixAndLeavesHiddenEntriesOut) {
    const fs::path folder = env.tmp() / "Downloads";
    fs::create_directories(folder / "subfolder");
    const auto now = fs::file_time_type::clock::now();
    for (int i = 0; i < 8; ++i) {
        const fs::path file = folder / ("file" + std::to_string(i) + ".bin");
        std::ofstream(file) << i;
        // Ages run from 80 minutes for file0 down to 10 for file7, so a higher number is newer and
        // file1 and file0 fall past the limit.
        fs::last_write_time(file, now - std::chrono::minutes(10 * (8 - i)));
    }
    std::ofstream(folder / ".hidden") << "x";
    // The newest time in the folder: counted, it would head the list.
    fs::last_write_time(folder / ".hidden", now);
    // Creating the subfolder gave it a fresh time; five hours back puts it behind the eight files.
    fs::last_write_time(folder / "subfolder", now - std::chrono::hours(5));

    // Empty means no answer yet, which an empty list could not tell apart from a folder with
    // nothing in it.
    std::optional<std::vector<DownloadListItem>> listed;
    DownloadListItem::recentDownloads(folder, 6,
                                      [&](std::vector<DownloadListItem> items) { listed = items; });
    ASSERT_TRUE(runMainLoopUntil([&] { return listed.has_value(); }, 10));
    EXPECT_EQ(names(*listed), (std::vector<std::string>{"file7.bin", "file6.bin", "file5.bin", "file4.bin",
                                                        "file3.bin", "file2.bin"}));

    // A folder that is not there lists nothing, and still answers.
    listed.reset();
    DownloadListItem::recentDownloads(folder / "missing", 6,
                                      [&](std::vector<DownloadListItem> items) { listed = items; });
    ASSERT_TRUE(runMainLoopUntil([&] { return listed.has_value(); }, 10));
    EXPECT_TRUE(listed->empty());
}

} // namespace
