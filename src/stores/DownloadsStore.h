#pragma once

#include "models/Url.h"
#include "models/Uuid.h"
#include "platform/Date.h"
#include "platform/LifetimeToken.h"
#include "platform/ScopedConnection.h"

#include <sigc++/sigc++.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace orvane {

// The downloads and saved files since launch, newest first. Never stored.
// Normal windows share one list; a private window has its own. Main loop only.
class DownloadsStore {
public:
    // The engine's running download, as the web layer wraps it. One object
    // stands for one download (the store keys it by identity).
    class Download {
    public:
        virtual ~Download() = default;
        // The completed fraction, none while the size is unknown.
        virtual std::optional<double> fractionCompleted() const = 0;
        // Emitted whenever the progress moves.
        virtual sigc::signal<void()>& signalProgressChanged() = 0;
        // Stops the download; what the engine offers for resuming is dropped.
        virtual void cancel() = 0;
    };

    struct Item {
        struct Phase {
            struct Active {
                std::optional<double> fraction;
                friend bool operator==(const Active&, const Active&) = default;
            };
            struct Failed {
                std::string reason;
                friend bool operator==(const Failed&, const Failed&) = default;
            };
            struct Completed {
                friend bool operator==(const Completed&, const Completed&) = default;
            };
            struct Cancelled {
                friend bool operator==(const Cancelled&, const Cancelled&) = default;
            };

            static Phase active(std::optional<double> fraction = std::nullopt) { return {Active{fraction}}; }
            static Phase failed(std::string reason) { return {Failed{std::move(reason)}}; }
            static Phase completed() { return {Completed{}}; }
            static Phase cancelled() { return {Cancelled{}}; }

            bool isActive() const { return std::holds_alternative<Active>(value); }
            // The fraction of an active phase; none otherwise or while unknown.
            std::optional<double> fraction() const;

            std::variant<Active, Failed, Completed, Cancelled> value;
            friend bool operator==(const Phase&, const Phase&) = default;
        };

        Uuid id;
        std::string filename;
        std::optional<Url> destination;
        Phase phase;
        Date startedAt;

        bool isActive() const { return phase.isActive(); }
        friend bool operator==(const Item&, const Item&) = default;
    };

    DownloadsStore();
    ~DownloadsStore();
    DownloadsStore(const DownloadsStore&) = delete;
    DownloadsStore& operator=(const DownloadsStore&) = delete;

    const std::vector<Item>& items() const { return items_; }
    // Emitted after every change of items() but a running entry's progress.
    sigc::signal<void()>& signalChanged() { return changed_; }
    // A running entry's fraction moved, and nothing else of the list.
    sigc::signal<void(const Uuid& itemID)>& signalItemProgressed() { return itemProgressed_; }

    // Called once the destination is chosen: an active entry at the top that
    // follows the download's progress.
    void begin(const std::shared_ptr<Download>& download, const Url& destination);
    void finish(const std::shared_ptr<Download>& download);
    void fail(const std::shared_ptr<Download>& download, const std::string& reason);
    // Cancels a running entry's download; settled entries stay as they are.
    void cancelItem(const Uuid& itemID);
    // Removes every entry that is not active.
    void clearSettledItems();
    // Files the program wrote itself.
    void recordCompletedSave(const Url& url);
    void recordFailedSave(const std::string& filename, const std::string& reason);

    // The mean fraction of the active entries (unknown counts as 0); none
    // when nothing is active.
    std::optional<double> activeProgress() const;
    bool hasClearableItems() const;

private:
    void conclude(const std::shared_ptr<Download>& download, Item::Phase phase);
    enum class Only { whileActive, always };
    void setPhase(Item::Phase phase, const Uuid& itemID, Only only);
    void detach(const Uuid& itemID, Download* download);
    void insertAtTop(Item item);
    void reportProgress(const std::shared_ptr<Download>& download);

    std::vector<Item> items_;
    std::unordered_map<Uuid, std::shared_ptr<Download>> downloadsByItemID_;
    std::map<Download*, Uuid> itemIDsByDownload_;
    std::unordered_map<Uuid, ScopedConnection> progressObservations_;
    sigc::signal<void()> changed_;
    sigc::signal<void(const Uuid&)> itemProgressed_;
    // Deferred progress reports hold this weakly and do nothing once it is gone.
    LifetimeToken lifetime_;
};

} // namespace orvane
