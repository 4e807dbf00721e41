#pragma once

#include "platform/WindowPlatform.h"

namespace orvane {

// The store's desktop services on GTK: the display's clipboard and bell, the
// portal-backed native file dialogs over the application's active window,
// and the system appearance.
class GtkWindowPlatform : public WindowPlatform {
public:
    void setClipboardText(const std::string& text) override;
    void beep() override;
    void chooseFileToOpen(const std::vector<std::string>& contentTypes, PathCompletion completion) override;
    void chooseSaveDestination(const std::string& suggestedName, const std::string& contentType,
                               const std::filesystem::path& initialFolder, PathCompletion completion) override;
    void endTextEditing() override;
    bool systemUsesDarkAppearance() const override;
};

} // namespace orvane
