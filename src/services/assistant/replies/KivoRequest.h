#pragma once

#include <string>
#include <utility>
#include <vector>

namespace orvane {

// A reply's request as a connection builds it, before it is sent: always a
// POST of a JSON body.
struct KivoRequest {
    std::string url;
    // In order; "Content-Type" is among them.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The value of the first header of that name (exact case), or empty.
    std::string header(const std::string& name) const {
        for (const auto& [key, value] : headers)
            if (key == name)
                return value;
        return {};
    }
};

} // namespace orvane
