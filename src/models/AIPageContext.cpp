#include "models/AIPageContext.h"

#include "platform/UnicodeText.h"

namespace orvane {

bool AIPageContext::hasAttachedContext() const {
    for (const auto* part : {&title, &url, &text})
        if (*part && !UnicodeText::isBlank(**part))
            return true;
    return false;
}

} // namespace orvane
