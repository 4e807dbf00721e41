#pragma once

#include <cstddef>

namespace orvane {

// What one first-run import filed.
struct InitialImportResult {
    std::size_t added = 0;          // tabs made, one per bookmark
    std::size_t leftOutTooDeep = 0; // bookmarks the reader left out, nested too deep
    friend bool operator==(const InitialImportResult&, const InitialImportResult&) = default;
};

} // namespace orvane
