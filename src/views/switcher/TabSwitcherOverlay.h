#pragma once

#include "models/BrowserTab.h"
#include "models/TabSwitcherGridLayout.h"
#include "platform/Image.h"
#include "platform/ScopedConnection.h"

#include <gtkmm/box.h>
#include <gtkmm/grid.h>
#include <gtkmm/overlay.h>
#include <gtkmm/widget.h>

#include <optional>
#include <vector>

namespace orvane {
class TabSwitcherModel;
}

namespace orvane::views {

// The Control-Tab panel: one card per tab of the store's switcher list, the
// highlighted one marked, centred in the space it covers. It only reads the
// store, takes no input and lets clicks through to the content beneath.
class TabSwitcherOverlay : public Gtk::Widget {
public:
    explicit TabSwitcherOverlay(TabSwitcherModel& model);
    ~TabSwitcherOverlay() override;

    // Follows the store's cards, highlight and pictures.
    void update();

    // What the panel shows now, for the window's tests.
    const TabSwitcherGridLayout& layout() const { return layout_; }
    std::size_t cardCount() const { return cards_.size(); }
    std::size_t picturedCardCount() const;
    std::optional<Uuid> highlightedTabID() const;

private:
    struct Card {
        BrowserTab tab;
        Gtk::Overlay* root = nullptr;
        Gtk::Overlay* preview = nullptr;
        Gtk::Widget* previewContent = nullptr;
        Image snapshot;
        bool hasPicture = false;
        bool isSelected = false;
    };

    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

    void releasePanel();
    double availableWidth() const;
    void rebuildCards();
    Card makeCard(const BrowserTab& tab) const;
    void setPreview(Card& card, const Image& snapshot) const;
    Gtk::Widget& makeFavicon(const BrowserTab& tab) const;

    TabSwitcherModel& model_;
    Gtk::Box panel_{Gtk::Orientation::VERTICAL};
    Gtk::Grid grid_;
    std::vector<Card> cards_;
    TabSwitcherGridLayout layout_;
    double laidOutWidth_ = -1;
    ScopedConnection relayout_;
};

} // namespace orvane::views
