#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// What a window's store needs of the desktop beyond the web engine: the
// clipboard, the file dialogs, the alert sound, keyboard focus and the
// system's dark setting. The GTK implementation lives with the views; without
// one the store uses NullWindowPlatform.
class WindowPlatform {
public:
    using PathCompletion = std::function<void(std::optional<std::filesystem::path>)>;

    virtual ~WindowPlatform() = default;

    virtual void setClipboardText(const std::string& text) = 0;
    virtual void beep() = 0;
    // One file of the given content types (MIME); nothing when cancelled.
    virtual void chooseFileToOpen(const std::vector<std::string>& contentTypes,
                                  PathCompletion completion) = 0;
    // Where to save one file of the content type, starting in the folder with the name.
    virtual void chooseSaveDestination(const std::string& suggestedName, const std::string& contentType,
                                       const std::filesystem::path& initialFolder,
                                       PathCompletion completion) = 0;
    // No text field of the active window keeps keyboard focus.
    virtual void endTextEditing() = 0;
    virtual bool systemUsesDarkAppearance() const = 0;
};

// Does nothing: no clipboard, dialogs answer "cancelled", light system.
class NullWindowPlatform : public WindowPlatform {
public:
    void setClipboardText(const std::string&) override {}
    void beep() override {}
    void chooseFileToOpen(const std::vector<std::string>&, PathCompletion completion) override {
        completion(std::nullopt);
    }
    void chooseSaveDestination(const std::string&, const std::string&, const std::filesystem::path&,
                               PathCompletion completion) override {
        completion(std::nullopt);
    }
    void endTextEditing() override {}
    bool systemUsesDarkAppearance() const override { return false; }
};

} // namespace orvane
