#include "platform/Localization.h"

#include <libintl.h>

#include <clocale>

namespace orvane {

void initializeLocalization() {
    std::setlocale(LC_ALL, "");
    bindtextdomain("orvane", "/usr/share/locale");
    bind_textdomain_codeset("orvane", "UTF-8");
}

std::string tr(const char* english) { return dgettext("orvane", english); }

} // namespace orvane
