#pragma once

#include <gtkmm/button.h>

#include <functional>
#include <string>

namespace orvane::views {

class SymbolImage;

// The composer's "plus" and microphone buttons: a 28 x 28 symbol with a
// circle under the pointer, its help text as tooltip.
class AISidebarComposerIconButton : public Gtk::Button {
public:
    AISidebarComposerIconButton(const std::string& symbolName, const std::string& helpText,
                                std::function<void()> action);

    // The microphone's help text follows dictation.
    void setHelpText(const std::string& helpText);
};

} // namespace orvane::views
