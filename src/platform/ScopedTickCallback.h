#pragma once

#include <glib.h>
#include <sigc++/connection.h>

#include <functional>
#include <memory>
#include <utility>

namespace orvane {

// A frame-clock callback on a widget (gtkmm's add_tick_callback), removed
// when the holder goes or is stopped, and at the latest when the widget is
// disposed: a managed widget's C++ destructor runs after GTK has finalized
// it, too late to remove anything. A callback that ends itself (returns
// false) is not removed again. The widget type is left open so that this
// layer names no toolkit type; any gtkmm widget fits.
class ScopedTickCallback {
public:
    ScopedTickCallback() = default;
    ~ScopedTickCallback() { stop(); }

    ScopedTickCallback(const ScopedTickCallback&) = delete;
    ScopedTickCallback& operator=(const ScopedTickCallback&) = delete;
    ScopedTickCallback(ScopedTickCallback&&) noexcept = default;
    ScopedTickCallback& operator=(ScopedTickCallback&& other) noexcept {
        if (this != &other) {
            stop();
            running_ = std::move(other.running_);
        }
        return *this;
    }

    // Calls tick(frameClock) on every frame of the widget while it returns
    // true. Replaces the callback that ran before.
    template <class Widget, class Tick> void start(Widget& widget, Tick tick);
    void stop() {
        if (auto running = std::exchange(running_, nullptr))
            running->remove();
    }
    bool isRunning() const { return running_ && running_->active; }

private:
    struct Running {
        bool active = true;
        std::function<void()> removeFromWidget;
        sigc::connection disposed;

        void remove() {
            if (!std::exchange(active, false))
                return;
            disposed.disconnect();
            if (auto removeNow = std::exchange(removeFromWidget, nullptr))
                removeNow();
        }
        // The callback returned false: GTK has dropped it already.
        void ended() {
            active = false;
            disposed.disconnect();
            removeFromWidget = nullptr;
        }
    };

    std::shared_ptr<Running> running_;
};

template <class Widget, class Tick> void ScopedTickCallback::start(Widget& widget, Tick tick) {
    stop();
    auto running = std::make_shared<Running>();
    std::weak_ptr<Running> weak = running;
    const guint id =
        widget.add_tick_callback([weak, tick = std::move(tick)](const auto& clock) mutable -> bool {
            const bool keepTicking = tick(clock);
            if (!keepTicking)
                if (auto ran = weak.lock())
                    ran->ended();
            return keepTicking;
        });
    running->removeFromWidget = [&widget, id] { widget.remove_tick_callback(id); };
    running->disposed = widget.signal_destroy().connect([weak] {
        if (auto ran = weak.lock())
            ran->remove();
    });
    running_ = std::move(running);
}

} // namespace orvane
