#pragma once

#include "models/Url.h"
#include "platform/Preferences.h"

#include <sigc++/sigc++.h>

#include <optional>
#include <string>

namespace orvane {

// Decides once per launch whether to invite the user to read what changed in
// the running version.
class WhatsNewService {
public:
    static constexpr const char* lastSeenVersionKey = "whatsNewLastSeenVersion";

    static const Url& pageURL();

    struct Options {
        std::optional<std::string> currentVersion;
        bool isUITesting = false;
        bool uiTestingShowsPrompt = false; // ORVANE_UI_TESTING_WHATS_NEW is "1"

        static Options fromEnvironment();
    };
    WhatsNewService(Preferences& defaults, Options options);

    bool isPromptVisible() const { return isPromptVisible_; }
    sigc::signal<void()>& signalChanged() { return changed_; }

    void acknowledge();

private:
    bool isPromptVisible_ = false;
    Preferences& defaults_;
    std::optional<std::string> currentVersion_;
    bool isUITestingFixture_ = false;
    sigc::signal<void()> changed_;
};

} // namespace orvane
