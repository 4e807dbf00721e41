#pragma once

namespace orvane {

// Hands the heap's free pages back to the system. After the process has let
// go of much at once (pages unloaded), the allocator would otherwise keep
// them resident for what it allocates next.
void releaseFreeHeapMemory();

} // namespace orvane
