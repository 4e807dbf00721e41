#pragma once

#include "stores/ItemChanges.h"

#include <sigc++/sigc++.h>

#include <functional>
#include <utility>
#include <vector>

namespace orvane {

class BrowserStore;
struct PublishedFieldWriter;

// A published list of records with ids that also tells, item by item, what
// each write did (see ItemChanges): views that draw single items follow
// those and leave the rest alone. `changedFields(a, b)`, found beside the
// record, names the fields in which two versions of a record differ.
//
// A write of the whole list announces itself like any published field, its
// changed signal first, then the item changes; a write that leaves the list
// equal announces nothing. An edit of one item (editItem) is no change of the list's
// shape: it tells only the field's own signals, and nothing when the item stayed as it was. As with
// Published, only the owner writes.
template <typename Record, typename Owner = BrowserStore> class PublishedList {
public:
    using List = std::vector<Record>;

    explicit PublishedList(List initial = {}) : value_(std::move(initial)) {}
    PublishedList(const PublishedList&) = delete;
    PublishedList& operator=(const PublishedList&) = delete;

    const List& get() const { return value_; }
    const List& operator()() const { return value_; }

    // After every write that changed the list, the list's own edits included.
    sigc::signal<void()>& signalChanged() { return changed_; }
    // After every write that changed an item, with what it did to each.
    sigc::signal<void(const ItemChanges&)>& signalItemsChanged() { return itemsChanged_; }

private:
    friend Owner;
    friend struct PublishedFieldWriter;

    void set(List value) {
        if (value == value_)
            return;
        List old = std::exchange(value_, std::move(value));
        if (didSet_)
            didSet_(old);
        changed_.emit();
        publishChanges(old);
    }

    // An in-place edit of the list counts as one assignment.
    template <typename Edit> void modify(Edit&& edit) {
        List old = value_;
        std::forward<Edit>(edit)(value_);
        if (value_ == old)
            return;
        changed_.emit();
        publishChanges(old);
    }

    // One record edited in its place; no signal when it is unchanged.
    template <typename Edit> void editItem(std::size_t index, Edit&& edit) {
        Record before = value_[index];
        std::forward<Edit>(edit)(value_[index]);
        const std::uint32_t fields = changedFields(before, value_[index]);
        if (fields == 0)
            return;
        changed_.emit();
        itemsChanged_.emit(ItemChanges{{ItemChange::Kind::changed, value_[index].id, fields}});
    }

    void setDidSet(std::function<void(const List& oldValue)> observer) { didSet_ = std::move(observer); }

    void publishChanges(const List& old) {
        if (itemsChanged_.empty())
            return;
        auto changes =
            listChanges(old, value_, [](const Record& a, const Record& b) { return changedFields(a, b); });
        if (!changes.empty())
            itemsChanged_.emit(changes);
    }

    List value_;
    sigc::signal<void()> changed_;
    sigc::signal<void(const ItemChanges&)> itemsChanged_;
    std::function<void(const List&)> didSet_;
};

} // namespace orvane
