#pragma once

#include "models/SpaceComposerModels.h"

#include <string>
#include <vector>

namespace orvane {

// The icon picker's three tables, in display order, their titles looked up
// for translation when they are built.
struct SpaceIconOptions {
    std::vector<SpaceIconOption> emojis;
    std::vector<SpaceIconOption> symbols;
    std::vector<SpaceIconOption> icons;

    static SpaceIconOptions make();

    const std::vector<SpaceIconOption>& table(SpaceIconPickerMode mode) const;
    // The table's options whose title, or else symbol name, contains the
    // trimmed query, ignoring case; the whole table for an empty query.
    std::vector<SpaceIconOption> filtered(SpaceIconPickerMode mode, const std::string& query) const;
};

} // namespace orvane
