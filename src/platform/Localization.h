#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace orvane {

// Binds the "orvane" gettext domain; call once at start-up.
void initializeLocalization();

// The localised text for an English message id.
std::string tr(const char* english);
inline std::string tr(const std::string& english) {
    return tr(english.c_str());
}

// A placeholder's name (without braces) and the text that replaces it.
using TextArgument = std::pair<std::string_view, std::string_view>;

// Replaces every "{name}" in the text by its argument's value, in one pass:
// a value is never read for placeholders itself. Unknown names stay as written.
std::string formatText(std::string_view text, std::initializer_list<TextArgument> arguments);

// The localised whole sentence with its placeholders filled in, so that a
// translation can place them where its language wants them:
// tr("{host} says:", {{"host", host}}).
inline std::string tr(const char* english, std::initializer_list<TextArgument> arguments) {
    return formatText(tr(english), arguments);
}

// The plural form of a count's text that the language picks for count
// (ngettext), with "{count}" replaced by the number: trn("{count} item",
// "{count} items", n).
std::string trn(const char* singular, const char* plural, long long count);

} // namespace orvane
