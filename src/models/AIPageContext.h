#pragma once

#include <optional>
#include <string>

namespace orvane {

// What the assistant is told about one page; any part may be absent.
struct AIPageContext {
    std::optional<std::string> title;
    // The page's address as text.
    std::optional<std::string> url;
    // The page's readable text and its other labelled sections.
    std::optional<std::string> text;

    // Whether any part holds more than white space and line breaks.
    bool hasAttachedContext() const;

    friend bool operator==(const AIPageContext&, const AIPageContext&) = default;
};

} // namespace orvane
