#include "models/WebsiteAppearance.h"

namespace orvane {

std::string rawValue(WebsiteAppearance appearance) {
    switch (appearance) {
    case WebsiteAppearance::automatic:
        return "automatic";
    case WebsiteAppearance::light:
        return "light";
    case WebsiteAppearance::dark:
        return "dark";
    }
    return "dark";
}

WebsiteAppearance websiteAppearanceFromStoredValue(const std::optional<std::string>& storedValue) {
    if (storedValue)
        for (auto appearance : allWebsiteAppearances)
            if (rawValue(appearance) == *storedValue)
                return appearance;
    return WebsiteAppearance::dark;
}

} // namespace orvane
