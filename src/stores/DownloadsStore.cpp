/*
 * Keeps one list of engine downloads and of files saved directly, and turns progress and outcomes
 * into phases of its entries. Two maps tie a running download to its entry in both directions, and
 * a download removed from them can no longer change the list. Phase changes meet in setPhase,
 * which decides whether the entry may still change and which signal tells the listeners.
 */
#include "stores/DownloadsStore.h"

#include "platform/DetachedTask.h"

#include <algorithm>
#include <chrono>

namespace orvane {

std::optional<double> DownloadsStore::Item::Phase::fraction() const {
    if (const auto* active = std::get_if<Active>(&value))
        return active->fraction;
    return std::nullopt;
}

DownloadsStore::DownloadsStore() = default;

DownloadsStore::~DownloadsStore() = default;

void DownloadsStore::begin(const std::shared_ptr<Download>& download, const Url& destination) {
    // A second begin for a download already followed is ignored, so it gets no duplicate entry.
    if (!download || itemIDsByDownload_.count(download.get()))
        return;
    Item item{Uuid::random(), destination.lastPathComponent(), destination, Item::Phase::active(),
              std::chrono::system_clock::now()};
    Uuid id = item.id;
    insertAtTop(std::move(item));
    downloadsByItemID_[id] = download;
    itemIDsByDownload_[download.get()] = id;
    // The slot holds the download weakly, as a strong pointer in a slot of its own signal could
    // keep it alive.
    std::weak_ptr<Download> weakDownload = download;
    progressObservations_[id] = download->signalProgressChanged().connect([this, weakDownload] {
        if (auto strong = weakDownload.lock())
            reportProgress(strong);
    });
    reportProgress(download);
}

// The report reads the fraction now and applies it on a later turn of the main
// loop, where a download concluded meanwhile is no longer known.
void DownloadsStore::reportProgress(const std::shared_ptr<Download>& download) {
    std::optional<double> fraction = download->fractionCompleted();
    auto alive = lifetime_.observer();
    // Capturing the download strongly keeps its address from being reused by another one before
    // the lookup by pointer runs.
    DetachedTask::postToMainLoop([this, alive, download, fraction] {
        if (!alive.isAlive())
            return;
        auto found = itemIDsByDownload_.find(download.get());
        if (found == itemIDsByDownload_.end())
            return;
        setPhase(Item::Phase::active(fraction), found->second, Only::whileActive);
    });
}

void DownloadsStore::finish(const std::shared_ptr<Download>& download) {
    conclude(download, Item::Phase::completed());
}

void DownloadsStore::fail(const std::shared_ptr<Download>& download, const std::string& reason) {
    conclude(download, Item::Phase::failed(reason));
}

// The first outcome stands: a later one, or one that follows a finished cancelItem, finds no entry
// for the download and does nothing.
void DownloadsStore::conclude(const std::shared_ptr<Download>& download, Item::Phase phase) {
    auto found = itemIDsByDownload_.find(download.get());
    if (found == itemIDsByDownload_.end())
        return;
    // Copied because detach erases the map entry that found points to.
    Uuid id = found->second;
    detach(id, download.get());
    setPhase(std::move(phase), id, Only::whileActive);
}

void DownloadsStore::setPhase(Item::Phase phase, const Uuid& itemID, Only only) {
    auto item = std::find_if(items_.begin(), items_.end(), [&](const Item& i) { return i.id == itemID; });
    if (item == items_.end() || (only == Only::whileActive && !item->isActive()) || item->phase == phase)
        return;
    // Worked out before the old phase is overwritten: going from 0.4 to 0.5 emits only
    // itemProgressed_, while going from active to completed emits changed_.
    const bool progressOnly = item->isActive() && phase.isActive();
    item->phase = std::move(phase);
    if (progressOnly)
        itemProgressed_.emit(itemID);
    else
        changed_.emit();
}

void DownloadsStore::detach(const Uuid& itemID, Download* download) {
    progressObservations_.erase(itemID);
    downloadsByItemID_.erase(itemID);
    itemIDsByDownload_.erase(download);
}

void DownloadsStore::cancelItem(const Uuid& itemID) {
    auto item = std::find_if(items_.begin(), items_.end(), [&](const Item& i) { return i.id == itemID; });
    if (item == items_.end() || !item->isActive())
        return;
    if (auto held = downloadsByItemID_.find(itemID); held != downloadsByItemID_.end()) {
        // A copy of the pointer, because an outcome reported from within cancel() would erase the
        // map entry behind held.
        auto download = held->second;
        download->cancel();
        detach(itemID, download.get());
    }
    // Applied whatever the phase is by now: if cancel() reports a failure at once, fail() has
    // already settled the entry, and this still leaves it cancelled.
    setPhase(Item::Phase::cancelled(), itemID, Only::always);
}

void DownloadsStore::clearSettledItems() {
    auto removed = std::erase_if(items_, [](const Item& item) { return !item.isActive(); });
    if (removed > 0)
        changed_.emit();
}

void DownloadsStore::recordCompletedSave(const Url& url) {
    // The entry starts out settled and is in neither map, so cancelItem passes over it and
    // clearSettledItems can remove it.
    insertAtTop(Item{Uuid::random(), url.lastPathComponent(), url, Item::Phase::completed(),
                     std::chrono::system_clock::now()});
}

void DownloadsStore::recordFailedSave(const std::string& filename, const std::string& reason) {
    insertAtTop(Item{Uuid::random(), filename, std::nullopt, Item::Phase::failed(reason),
                     std::chrono::system_clock::now()});
}

void DownloadsStore::insertAtTop(Item item) {
    items_.insert(items_.begin(), std::move(item));
    changed_.emit();
}

std::optional<double> DownloadsStore::activeProgress() const {
    double sum = 0;
    int count = 0;
    for (const auto& item : items_) {
        if (!item.isActive())
            continue;
        // One entry at 0.5 beside one of unknown size gives (0.5 + 0) / 2 = 0.25.
        sum += item.phase.fraction().value_or(0.0);
        ++count;
    }
    if (count == 0)
        return std::nullopt;
    return sum / count;
}

bool DownloadsStore::hasClearableItems() const {
    return std::any_of(items_.begin(), items_.end(), [](const Item& item) { return !item.isActive(); });
}

} // namespace orvane
