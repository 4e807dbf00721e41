#pragma once

#include "models/CopiedURLToast.h"
#include "views/ui/SymbolImage.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>

namespace orvane::views {

class SharePickerCoordinator;

// The card confirming a copy, capture or save, with a share button that
// opens a menu of ways to pass the address or file on. It reports the menu
// opening (true) and closing (false); the window reports hovering itself.
class CopiedURLToastView : public Gtk::Box {
public:
    CopiedURLToastView(CopiedURLToast toast, std::function<void(bool)> onShareInteractionChanged);
    ~CopiedURLToastView() override;

    const CopiedURLToast& toast() const { return toast_; }
    Gtk::Button& shareButton() { return shareButton_; }
    // The open share menu, if any.
    Gtk::Widget* sharePicker() const;
    // The share button's click.
    void shareClicked();

private:
    void setShareHovered(bool hovered);

    CopiedURLToast toast_;
    std::function<void(bool)> onShareInteractionChanged_;
    std::unique_ptr<SharePickerCoordinator> sharePicker_;
    bool isShareHovered_ = false;

    Gtk::Label title_;
    Gtk::Button shareButton_;
    SymbolImage shareSymbol_{"square.and.arrow.up", 14};
};

} // namespace orvane::views
