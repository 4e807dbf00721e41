#pragma once

#include "platform/Date.h"

#include <optional>
#include <string>

namespace orvane {

// The connection security of a page as the site information views show it;
// the web engine fills it from the view's address and certificate.
struct SiteSecuritySummary {
    enum class Connection { secure, mixedContent, insecure, localDevelopment, localFile };

    Connection connection = Connection::insecure;
    std::optional<std::string> certificateSubject{};
    std::optional<Date> certificateExpiry{};

    friend bool operator==(const SiteSecuritySummary&, const SiteSecuritySummary&) = default;
};

} // namespace orvane
