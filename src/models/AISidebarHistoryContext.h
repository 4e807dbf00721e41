#pragma once

#include "models/Url.h"
#include "models/Uuid.h"

#include <string>

namespace orvane {

// A page from the browsing history mentioned with a prompt.
struct AISidebarHistoryContext {
    Uuid id; // the history visit's
    std::string title;
    Url url;

    friend bool operator==(const AISidebarHistoryContext& a, const AISidebarHistoryContext& b);
};

} // namespace orvane
