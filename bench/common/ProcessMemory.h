#pragma once

#include "models/BrowserWindowState.h"

#include <functional>
#include <vector>

namespace orvane::bench {

// Proportional set size, in MiB, of a process and every process it started
// (what the machine gives the program in all, shared pages divided among
// their users), and of its WebKit web processes among them.
struct TreeMemory {
    double totalMiB = 0;
    double ownMiB = 0; // the process itself
    double webMiB = 0;
    int webProcesses = 0;
    // Pages no other process maps, summed over the tree: steadier than the
    // proportional size, but a library page another program maps too (or
    // another process of the tree) leaves it, so it still moves with what
    // else runs.
    double privateMiB = 0, ownPrivateMiB = 0, webPrivateMiB = 0;
    // Every page the tree maps, counted once however many of its processes
    // (or others) map it: the figure no other program on the machine moves.
    // Negative where the pages' frames cannot be read (that takes root).
    double pagesMiB = -1;
};
TreeMemory treeMemory(int root);

// What a workspace's records take once in memory, in MiB: what the heap
// grows by while `make` makes them.
double recordsMiB(const std::function<BrowserWindowState()>& make);

// Whether a process still runs: a zombie left to a parent that does not
// reap it has ended.
bool isRunning(int pid);

// The process and all its descendants, the process first.
std::vector<int> processTree(int root);

} // namespace orvane::bench
