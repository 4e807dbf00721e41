#pragma once

#include "stores/Published.h"
#include "stores/WebViewCoordinating.h"

#include <sigc++/signal.h>

#include <optional>
#include <string>

namespace orvane {

class BrowserStore;

// The find-in-page bar of one window: whether it shows and the text it
// finds in the active tab's page. Main loop only.
class FindBarModel {
public:
    explicit FindBarModel(BrowserStore& store);
    FindBarModel(const FindBarModel&) = delete;
    FindBarModel& operator=(const FindBarModel&) = delete;

    Published<bool, FindBarModel> isFindBarPresented;
    Published<std::string, FindBarModel> findQuery;

    // Only with an active tab to find in. Asked again while shown, the bar's
    // field takes the keys back, as it does when the bar appears.
    void showFindBar();
    sigc::signal<void()>& signalFieldWanted() { return fieldWanted_; }
    // Clears the page's highlighted match as the bar goes, also in a tab
    // left behind since its last search.
    void dismissFindBar();
    void setFindQuery(std::string query);
    void performFind(FindDirection direction);
    void findNext() { performFind(FindDirection::forward); }
    void findPrevious() { performFind(FindDirection::backward); }

private:
    // Ends the search shown in a tab other than `keptTabID`.
    void clearSearchedTabUnless(const std::optional<Uuid>& keptTabID);

    BrowserStore& store_;
    // The one tab whose page shows this bar's matches: the find moves with
    // the active tab, and the page it leaves keeps none.
    std::optional<Uuid> searchedTabID_;
    sigc::signal<void()> fieldWanted_;
};

} // namespace orvane
