#pragma once

#include "platform/GObjectRef.h"

#include <glib.h>

#include <string>
#include <string_view>

namespace orvane {

// A regular expression over UTF-8 text, compiled once. GLib's patterns are
// Unicode-aware: \s matches every kind of white space, not only ASCII.
class TextPattern {
public:
    // A pattern that does not compile is logged and then matches nothing.
    explicit TextPattern(const char* source);

    // The text with every match replaced by `replacement`, taken literally.
    std::string replacingMatches(std::string_view text, const char* replacement) const;

    // Runs of white space, line breaks included, made one space each.
    static std::string singleSpaced(std::string_view text);

private:
    GLibPtr<GRegex, g_regex_unref> regex_;
};

} // namespace orvane
