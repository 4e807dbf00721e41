#pragma once

#include "models/Url.h"
#include "models/Uuid.h"

#include <string>

namespace orvane {

// What the copied-URL toast shows: a message and the copied address (or the
// file just written), shared from its button.
struct CopiedURLToast {
    Uuid id{};
    std::string title{};
    Url url;

    friend bool operator==(const CopiedURLToast&, const CopiedURLToast&) = default;
};

} // namespace orvane
