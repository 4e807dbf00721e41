#include "platform/Localization.h"

#include <libintl.h>

#include <clocale>
#include <string>

namespace orvane {

void initializeLocalization() {
    std::setlocale(LC_ALL, "");
    // Numbers the program writes and reads itself (its style sheets, page
    // scripts, stored values) keep the point whatever the desktop's
    // language: under a decimal comma every colour of the interface failed
    // to parse. The interface's own text is English.
    std::setlocale(LC_NUMERIC, "C");
    bindtextdomain("orvane", "/usr/share/locale");
    bind_textdomain_codeset("orvane", "UTF-8");
}

std::string tr(const char* english) {
    return dgettext("orvane", english);
}

std::string trn(const char* singular, const char* plural, long long count) {
    // ngettext takes an unsigned long; the form of a negative count is that of its magnitude.
    const unsigned long magnitude =
        count < 0 ? static_cast<unsigned long>(-(count + 1)) + 1 : static_cast<unsigned long>(count);
    const std::string number = std::to_string(count);
    return formatText(dngettext("orvane", singular, plural, magnitude), {{"count", number}});
}

std::string formatText(std::string_view text, std::initializer_list<TextArgument> arguments) {
    std::string result;
    result.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const auto open = text.find('{', at);
        if (open == std::string_view::npos)
            break;
        const auto close = text.find('}', open + 1);
        if (close == std::string_view::npos)
            break;
        result.append(text.substr(at, open - at));
        const auto name = text.substr(open + 1, close - open - 1);
        const TextArgument* match = nullptr;
        for (const auto& argument : arguments)
            if (argument.first == name)
                match = &argument;
        if (match) {
            result.append(match->second);
            at = close + 1;
        } else {
            // Not a placeholder of ours: keep the brace and read on after it.
            result.push_back('{');
            at = open + 1;
        }
    }
    result.append(text.substr(at));
    return result;
}

} // namespace orvane
