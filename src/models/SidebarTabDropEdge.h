#pragma once

namespace orvane {

// The part of a target row a drop falls on.
enum class SidebarTabDropEdge { before, split, after };

} // namespace orvane
