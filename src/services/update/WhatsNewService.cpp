/*
 * Decides in the constructor whether the running version differs from the one stored in the
 * preferences, and keeps the answer as a flag until acknowledge() clears it. The stored version is
 * written only when there is none yet or on acknowledge(), so an unanswered prompt returns at the
 * next launch. Under UI testing the flag comes from the options, and the preferences are neither
 * read nor written.
 */
#include "services/update/WhatsNewService.h"

#include "BuildConfig.h"
#include "platform/Paths.h"

#include <cstdlib>
#include <cstring>

namespace orvane {

const Url& WhatsNewService::pageURL() {
    static const Url url = *Url::parse("https://orvane.app/whats-new");
    return url;
}

WhatsNewService::Options WhatsNewService::Options::fromEnvironment() {
    Options options;
    // An empty version leaves currentVersion unset; then no prompt shows and nothing is stored.
    if (std::strlen(ORVANE_VERSION) > 0)
        options.currentVersion = std::string(ORVANE_VERSION);
    options.isUITesting = Paths::isUITesting();
    const char* flag = std::getenv("ORVANE_UI_TESTING_WHATS_NEW");
    options.uiTestingShowsPrompt = flag && std::strcmp(flag, "1") == 0;
    return options;
}

WhatsNewService::WhatsNewService(Preferences& defaults, Options options)
    : defaults_(defaults), currentVersion_(std::move(options.currentVersion)),
      isUITestingFixture_(options.isUITesting) {
    if (isUITestingFixture_) {
        isPromptVisible_ = options.uiTestingShowsPrompt;
        return;
    }
    if (!currentVersion_)
        return;
    auto lastSeen = defaults_.string(lastSeenVersionKey);
    // With nothing to compare against, the version is recorded without a prompt: "2.0" stored here
    // makes a later "2.1" show it.
    if (!lastSeen) {
        defaults_.setString(lastSeenVersionKey, *currentVersion_);
        return;
    }
    // Plain text equality: any other version, older ones included, is news.
    isPromptVisible_ = *lastSeen != *currentVersion_;
}

void WhatsNewService::acknowledge() {
    // The flag drops before the signal, so a handler that asks isPromptVisible() gets false.
    if (isPromptVisible_) {
        isPromptVisible_ = false;
        changed_.emit();
    }
    if (!isUITestingFixture_ && currentVersion_)
        defaults_.setString(lastSeenVersionKey, *currentVersion_);
}

} // namespace orvane
