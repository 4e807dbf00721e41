#pragma once

#include "models/Url.h"
#include "models/Uuid.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace orvane {

// One JPEG picture per tab on disk, for the tab switcher's cards of tabs whose
// page is not loaded. Files are "<TAB-UUID>.jpg" in the snapshot folder;
// nothing else lives there. Called on the main loop; file work runs on
// workers. Without a folder (test mode) every operation does nothing.
class TabSnapshotStore {
public:
    // A decoded picture; empty when there is none.
    using Image = std::shared_ptr<GdkPixbuf>;
    // The tabs of one open window.
    using TabIDsProvider = std::function<std::vector<Uuid>()>;

    // Keeps a window's tabs in every prune while it lives.
    class WindowRegistration {
    public:
        WindowRegistration() = default;
        ~WindowRegistration();
        WindowRegistration(WindowRegistration&& other) noexcept;
        WindowRegistration& operator=(WindowRegistration&& other) noexcept;
        WindowRegistration(const WindowRegistration&) = delete;
        WindowRegistration& operator=(const WindowRegistration&) = delete;

    private:
        friend class TabSnapshotStore;
        struct Windows;
        WindowRegistration(std::weak_ptr<Windows> windows, std::uint64_t token);
        std::weak_ptr<Windows> windows_;
        std::uint64_t token_ = 0;
    };

    // $XDG_DATA_HOME/Orvane/TabSnapshots, none in test mode. Not created here.
    static std::optional<std::filesystem::path> defaultDirectory();
    static std::string fileName(const Uuid& tabID);

    explicit TabSnapshotStore(std::optional<std::filesystem::path> directory);

    // Writes the picture unless this tab was already written at this URL
    // during this run. True when a write was started.
    bool persist(GdkPixbuf* image, const Uuid& tabID, const std::optional<Url>& url);
    // The stored picture, or an empty image, handed over on the main loop.
    void loadSnapshot(const Uuid& tabID, std::function<void(Image)> completion) const;
    // Removes every entry of the folder that is not the picture of a kept tab
    // or of a tab of any registered open window.
    void prune(const std::unordered_set<Uuid>& keeping) const;

    // Every open normal window registers, so that one window's prune never
    // deletes another's pictures.
    [[nodiscard]] WindowRegistration registerWindow(TabIDsProvider provider);

    static constexpr int jpegQuality = 75;

private:
    std::optional<std::filesystem::path> directory_;
    std::unordered_map<Uuid, std::string> persistedURLKeys_;
    std::shared_ptr<WindowRegistration::Windows> windows_;
};

} // namespace orvane
