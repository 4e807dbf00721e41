#include "common/ProcessMemory.h"

#include <dirent.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>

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
        if (line.rfind("Pss:", 0) == 0)
            sizes.pssKiB = std::stod(line.substr(4));
        else if (line.rfind("Private_Clean:", 0) == 0 || line.rfind("Private_Dirty:", 0) == 0)
            sizes.privateKiB += std::stod(line.substr(line.find(':') + 1));
    }
    return sizes;
}

bool isWebProcess(int pid) {
    char target[4096];
    const auto length =
        readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), target, sizeof target - 1);
    if (length <= 0)
        return false;
    target[length] = '\0';
    const char* name = std::strrchr(target, '/');
    return std::strcmp(name ? name + 1 : target, "WebKitWebProcess") == 0;
}

double heapInUse() {
    const auto info = mallinfo2();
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
    for (std::size_t i = 0; i < tree.size(); ++i) {
        auto [first, last] = children.equal_range(tree[i]);
        for (auto it = first; it != last; ++it)
            tree.push_back(it->second);
    }
    return tree;
}

TreeMemory treeMemory(int root) {
    TreeMemory memory;
    for (int pid : processTree(root)) {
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
    return memory;
}

} // namespace orvane::bench
