#pragma once

#include "models/Url.h"

#include <string>
#include <vector>

namespace orvane {

// One web bookmark read from another browser.
struct ImportedBrowserBookmark {
    std::string title;
    Url url;                             // http or https
    std::vector<std::string> folderPath; // outermost folder first; empty outside any folder

    friend bool operator==(const ImportedBrowserBookmark&, const ImportedBrowserBookmark&) = default;
};

} // namespace orvane
