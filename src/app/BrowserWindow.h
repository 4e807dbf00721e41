#pragma once

#include "models/BrowserCommandActions.h"
#include "models/Url.h"
#include "platform/ScopedConnection.h"
#include "platform/ScopedSignalHandler.h"
#include "views/SystemAppearanceObserver.h"
#include "views/WindowInteractionConfigurator.h"

#include <giomm/simpleaction.h>
#include <gtkmm/applicationwindow.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace orvane {

class ApplicationServices;
namespace views {
class ContentView;
}

// One browser window, normal or private: the window of the scene "browser" or
// "browser.private". It publishes the window's command bridge as the "win."
// actions the menu bar names, takes addresses handed in by other programs
// (normal windows only) and writes its pending autosave when the program ends.
class BrowserWindow : public Gtk::ApplicationWindow {
public:
    static constexpr const char* sceneID = "browser";
    static constexpr const char* privateSceneID = "browser.private";
    static constexpr const char* autosavePrefix = "Orvane.BrowserWindow.";
    static constexpr const char* aiSidebarWidthKey = "orvane.aiSidebarWidth.vudLayout";

    // The window's contents are built over the process's services. The scene
    // storage holds the window's "orvane.windowAutosaveID"; a new one is made
    // when it has none. A launch address opens as the window's contents are
    // made, as if handed in right after.
    BrowserWindow(ApplicationServices& services, bool isPrivate,
                  nlohmann::json sceneStorage = nlohmann::json::object(),
                  std::optional<Url> launchURL = std::nullopt);
    ~BrowserWindow() override;

    bool isPrivate() const { return isPrivate_; }
    const nlohmann::json& sceneStorage() const { return sceneStorage_; }
    std::string autosaveName() const;

    // The bridge as the window's contents last published it; none before.
    const BrowserCommandActions* commandActions() const { return actions_ ? &*actions_ : nullptr; }
    void publishCommandActions(BrowserCommandActions actions);
    sigc::signal<void()>& signalCommandActionsChanged() { return actionsChanged_; }

    // An address from another program. Private windows never take one.
    void openExternalURL(const Url& url);
    void setExternalURLHandler(std::function<void(const Url&)> handler);
    const std::vector<Url>& receivedExternalURLs() const { return receivedURLs_; }

    // Writes the window's pending session autosave at once.
    void flushPendingAutosave();
    void setAutosaveFlusher(std::function<void()> flusher) { flusher_ = std::move(flusher); }
    // Whether the window's last session save failed, so that quitting loses changes.
    bool hasUnsavedSession() const { return unsavedSessionProbe_ && unsavedSessionProbe_(); }

    views::SystemAppearanceObserver& systemAppearance() { return appearance_; }

    // Once, after the window has drawn its first frame.
    sigc::signal<void()>& signalFirstFramePainted() { return firstFrame_; }

private:
    void installActions();
    void connectContent(views::ContentView& content);
    void updateActionStates();
    void watchFirstFrame();

    bool isPrivate_;
    ScopedConnection contentChanged_;
    nlohmann::json sceneStorage_;
    std::optional<BrowserCommandActions> actions_;
    std::map<std::string, Glib::RefPtr<Gio::SimpleAction>> windowActions_;
    sigc::signal<void()> actionsChanged_;
    std::function<void(const Url&)> externalURLHandler_;
    std::vector<Url> receivedURLs_;
    std::function<void()> flusher_;
    std::function<bool()> unsavedSessionProbe_;
    views::SystemAppearanceObserver appearance_;
    views::WindowInteractionConfigurator configurator_;
    ScopedSignalHandler firstFramePainted_;
    ScopedSignalHandler tracedFrames_[2];
    sigc::signal<void()> firstFrame_;
    bool paintedFirstFrame_ = false;
};

} // namespace orvane
