#pragma once

#include "models/CopiedURLToast.h"
#include "stores/CopiedURLToastDismissal.h"
#include "stores/Published.h"

#include <sigc++/connection.h>

#include <optional>
#include <string>

namespace orvane {

class BrowserStore;

// The copied-URL toast of one window: shown when the store has copied an
// address, captured a page or saved one, and gone 2 s later unless the
// pointer is over it or its share menu is open. Main loop only.
class CopiedURLToastModel {
public:
    explicit CopiedURLToastModel(BrowserStore& store);
    ~CopiedURLToastModel();
    CopiedURLToastModel(const CopiedURLToastModel&) = delete;
    CopiedURLToastModel& operator=(const CopiedURLToastModel&) = delete;

    Published<std::optional<CopiedURLToast>, CopiedURLToastModel> copiedURLToast;

    void presentCopiedURLToast(const std::string& title, const Url& url);
    void scheduleCopiedURLToastDismissal();
    void setCopiedURLToastHovered(bool hovered);
    void setCopiedURLToastSharing(bool sharing);
    bool isCopiedURLToastSharing() const { return dismissal_.isSharing(); }

private:
    CopiedURLToastDismissal dismissal_;
    sigc::connection confirmations_;
};

} // namespace orvane
