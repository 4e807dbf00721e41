#pragma once

#include "models/TabLoadFailure.h"
#include "platform/ScopedSignalHandler.h"
#include "views/ui/SymbolImage.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <functional>
#include <optional>
#include <string>

namespace orvane::views {

// The page a tab shows in place of its web content after a failed load or
// an ended web process; its one button (also Return) retries.
class TabRecoveryView : public Gtk::Box {
public:
    TabRecoveryView(TabLoadFailure failure, std::function<void()> onRetry);

    // The failed address's host, decoded; none without an address or host.
    static std::optional<std::string> failedHost(const TabLoadFailure& failure);

    const TabLoadFailure& failure() const { return failure_; }
    Gtk::Label& titleLabel() { return title_; }
    Gtk::Label& hostLabel() { return host_; }
    Gtk::Label& guidanceLabel() { return guidance_; }
    Gtk::Button& retryButton() { return retry_; }
    const SymbolImage& symbol() const { return symbol_; }

private:
    void takeCoveredFocus();

    TabLoadFailure failure_;
    std::function<void()> onRetry_;

    Gtk::Box stack_{Gtk::Orientation::VERTICAL, 0};
    Gtk::Box iconCircle_{Gtk::Orientation::VERTICAL, 0};
    SymbolImage symbol_;
    Gtk::Label title_;
    Gtk::Label host_;
    Gtk::Label guidance_;
    Gtk::Button retry_;
    ScopedSignalHandler rootFocus_;
};

} // namespace orvane::views
