#pragma once

#include "stores/Published.h"
#include "stores/WebViewCoordinating.h"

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

    // Only with an active tab to find in.
    void showFindBar();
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
};

} // namespace orvane
