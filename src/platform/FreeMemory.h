#pragma once

namespace orvane {

// Hands the heap's free pages back to the system. After the process has let
// go of much at once (pages unloaded), the allocator would otherwise keep
// them resident for what it allocates next.
void releaseFreeHeapMemory();

// Has the process's threads share two heap arenas instead of one each. A
// thread's arena keeps the pages its blocks still hold after a trim, and the
// threads that run for a moment at start leave theirs nearly empty but
// resident. Call before any thread starts.
void shareHeapArenas();

} // namespace orvane
