/*
 * Measures the memory of a process tree through /proc, and that of a workspace's records through
 * the heap counters. The tree is found by indexing the processes by parent once and walking down
 * from the root; each process found then goes through three readers, for its mapped pages, its
 * proportional and private sizes, and its program name. The frame set and the anonymous total are
 * shared across the walk, which is how a page mapped by several processes counts once. A process
 * may end during the walk, so the readers give empty or zero results for one that is gone.
 */
#include "common/ProcessMemory.h"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace orvane::bench {

namespace {

// A process's state and parent, from /proc/<pid>/stat (the fields after the
// command's closing parenthesis); none once it is gone.
struct StatFields {
    char state = 0;
    int parent = 0;
};

std::optional<StatFields> statFields(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), {});
    // The command may itself hold spaces and parentheses, so the fields are read after the last
    // one: "7 (a) b) S 1" gives state S and parent 1.
    const auto paren = stat.rfind(')');
    StatFields fields;
    if (paren == std::string::npos ||
        std::sscanf(stat.c_str() + paren + 1, " %c %d", &fields.state, &fields.parent) != 2)
        return std::nullopt;
    return fields;
}

std::multimap<int, int> childrenByParent() {
    std::multimap<int, int> children;
    DIR* proc = opendir("/proc");
    if (!proc)
        return children;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Names such as "self" or "meminfo" stop strtol early and are skipped.
        if (*end != '\0' || pid <= 0)
            continue;
        if (const auto fields = statFields(entry->d_name))
            children.emplace(fields->parent, int(pid));
    }
    closedir(proc);
    return children;
}

struct Rollup {
    double pssKiB = 0, privateKiB = 0;
};

Rollup rollup(int pid) {
    Rollup sizes;
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(in, line)) {
        // The colon keeps "Pss_Anon:" and its like out.
        if (line.rfind("Pss:", 0) == 0)
            sizes.pssKiB = std::stod(line.substr(4));
        else if (line.rfind("Private_Clean:", 0) == 0 || line.rfind("Private_Dirty:", 0) == 0)
            sizes.privateKiB += std::stod(line.substr(line.find(':') + 1));
    }
    return sizes;
}

bool isWebProcess(int pid) {
    char target[4096];
    // readlink adds no terminator, so one byte is kept free for it.
    const auto length =
        readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), target, sizeof target - 1);
    if (length <= 0)
        return false;
    target[length] = '\0';
    const char* name = std::strrchr(target, '/');
    return std::strcmp(name ? name + 1 : target, "WebKitWebProcess") == 0;
}

// Adds the pages a process maps to `frames` (those of files and shared
// memory, by frame, which other processes may map too) and to
// `anonymousKiB` (its own anonymous pages, which no other process of an
// exec'd tree shares, and whose reserved ranges run to tens of gigabytes);
// false when the kernel hides the frames (it shows frame 0 to all but root).
bool addMappedPages(int pid, std::unordered_set<std::uint64_t>& frames, double& anonymousKiB) {
    const std::string folder = "/proc/" + std::to_string(pid);
    const int pagemap = open((folder + "/pagemap").c_str(), O_RDONLY | O_CLOEXEC);
    if (pagemap < 0)
        return true; // gone meanwhile: it maps nothing now
    const std::uint64_t pageSize = std::uint64_t(sysconf(_SC_PAGESIZE));
    std::ifstream smaps(folder + "/smaps");
    std::string line;
    std::uint64_t start = 0, end = 0;
    bool anonymous = false, hidden = false;
    std::vector<std::uint64_t> entries(16384);
    while (std::getline(smaps, line)) {
        unsigned long long from = 0, to = 0, offset = 0, inode = 0;
        char permissions[8] = {};
        unsigned major = 0, minor = 0;
        // Only a mapping's header line gives all seven fields; the attribute lines after it,
        // "Rss:" among them, belong to the last header read.
        if (std::sscanf(line.c_str(), "%llx-%llx %7s %llx %x:%x %llu", &from, &to, permissions, &offset,
                        &major, &minor, &inode) == 7) {
            start = from;
            end = to;
            anonymous = inode == 0 && permissions[3] == 'p';
            continue;
        }
        if (line.rfind("Rss:", 0) != 0)
            continue;
        const double rssKiB = std::stod(line.substr(4));
        // A mapping with nothing resident needs no pagemap read.
        if (rssKiB == 0)
            continue;
        if (anonymous) {
            anonymousKiB += rssKiB;
            continue;
        }
        for (std::uint64_t page = start / pageSize; page < end / pageSize;) {
            const std::uint64_t count = std::min<std::uint64_t>(entries.size(), end / pageSize - page);
            // The pagemap holds 8 bytes a page, indexed by virtual page: with 4 KiB pages, address
            // 0x3000 is page 3, at offset 24.
            const auto read = pread(pagemap, entries.data(), count * 8, off_t(page * 8));
            if (read <= 0)
                break;
            for (std::uint64_t i = 0; i < std::uint64_t(read) / 8; ++i) {
                // Bit 63 tells that the page is in memory, and bits 0 to 54 are then its frame
                // number.
                constexpr std::uint64_t present = 1ULL << 63, frameBits = (1ULL << 55) - 1;
                if (!(entries[i] & present))
                    continue;
                const std::uint64_t frame = entries[i] & frameBits;
                hidden = hidden || frame == 0;
                frames.insert(frame);
            }
            // A short read is taken up again at the first page it left out.
            page += std::uint64_t(read) / 8;
        }
    }
    close(pagemap);
    return !hidden;
}

double heapInUse() {
    const auto info = mallinfo2();
    // Blocks that malloc maps on their own are counted in hblkhd, not in uordblks.
    return double(info.uordblks + info.hblkhd);
}

} // namespace

double recordsMiB(const std::function<BrowserWindowState()>& make) {
    const double before = heapInUse();
    // Held until the heap is read: made behind the function, it cannot be elided.
    const auto state = make();
    const double after = heapInUse();
    return (after - before) / (1024 * 1024);
}

bool isRunning(int pid) {
    const auto fields = statFields(std::to_string(pid));
    return fields && fields->state != 'Z';
}

std::vector<int> processTree(int root) {
    const auto children = childrenByParent();
    std::vector<int> tree{root};
    // The tree grows while it is walked, hence the index and the fresh size() at each turn: an
    // iterator might not survive push_back. If 10 has the children 11 and 12, listed in that
    // order, and 13 is under 11, it ends as 10, 11, 12, 13.
    for (std::size_t i = 0; i < tree.size(); ++i) {
        auto [first, last] = children.equal_range(tree[i]);
        for (auto it = first; it != last; ++it)
            tree.push_back(it->second);
    }
    return tree;
}

TreeMemory treeMemory(int root) {
    TreeMemory memory;
    std::unordered_set<std::uint64_t> frames;
    double anonymousKiB = 0;
    bool framesShown = true;
    for (int pid : processTree(root)) {
        // The call stands left of && so that it still runs for later processes once one has hidden
        // its frames.
        framesShown = addMappedPages(pid, frames, anonymousKiB) && framesShown;
        const Rollup sizes = rollup(pid);
        const double mib = sizes.pssKiB / 1024;
        memory.totalMiB += mib;
        memory.privateMiB += sizes.privateKiB / 1024;
        if (pid == root) {
            memory.ownMiB = mib;
            memory.ownPrivateMiB = sizes.privateKiB / 1024;
        }
        if (isWebProcess(pid)) {
            memory.webMiB += mib;
            memory.webPrivateMiB += sizes.privateKiB / 1024;
            ++memory.webProcesses;
        }
    }
    // One process with hidden frames leaves pagesMiB at -1. Otherwise 512 frames of 4 KiB and 1024
    // KiB anonymous give (2048 + 1024) / 1024 = 3 MiB.
    if (framesShown)
        memory.pagesMiB =
            (double(frames.size()) * double(sysconf(_SC_PAGESIZE)) / 1024 + anonymousKiB) / 1024;
    return memory;
}

} // namespace orvane::bench
