#pragma once

#include <sigc++/sigc++.h>

#include <concepts>
#include <functional>
#include <utility>

namespace orvane {

class BrowserStore;
struct PublishedFieldWriter;

// A field of a store or of one of the window's owners that announces each
// change of its value: its changed signal fires after the value changed (and
// after the owner's observer, when it has one); an assignment or edit that
// leaves it equal announces nothing. Views listen to the fields they draw,
// not to their owner as a whole.
//
// Only its owner writes it: views and the application read the value and
// listen for changes, and change it through the owner's operations, so a
// write from outside does not compile. Test fixtures that set up a state
// directly go through PublishedFieldWriter (tests/support).
template <std::equality_comparable T, typename Owner = BrowserStore> class Published {
public:
    explicit Published(T initial = T{}) : value_(std::move(initial)) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& get() const { return value_; }
    const T& operator()() const { return value_; }

    sigc::signal<void()>& signalChanged() { return changed_; }

private:
    friend Owner;
    friend struct PublishedFieldWriter;

    void set(T value) {
        if (value == value_)
            return;
        if (didSet_) {
            T old = std::exchange(value_, std::move(value));
            didSet_(old);
        } else {
            value_ = std::move(value);
        }
        changed_.emit();
    }

    // An in-place edit counts as one assignment.
    template <typename Edit> void modify(Edit&& edit) {
        T before = value_;
        std::forward<Edit>(edit)(value_);
        if (value_ == before)
            return;
        changed_.emit();
    }

    // The owner's observer, run after each assignment with the old value.
    void setDidSet(std::function<void(const T& oldValue)> observer) { didSet_ = std::move(observer); }

    T value_;
    sigc::signal<void()> changed_;
    std::function<void(const T&)> didSet_;
};

} // namespace orvane
