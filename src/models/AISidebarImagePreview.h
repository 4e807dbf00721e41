#pragma once

#include "models/Uuid.h"
#include "platform/Bytes.h"

#include <string>

namespace orvane {

// An attached image shown large; a new id for every showing.
struct AISidebarImagePreview {
    Uuid id;
    std::string title;
    Bytes imageData;

    friend bool operator==(const AISidebarImagePreview&, const AISidebarImagePreview&) = default;
};

} // namespace orvane
