// Frame-clock callbacks held by ScopedTickCallback on real widgets in a shown
// window: they stop when told, end by themselves without being removed twice,
// and go with a managed widget that GTK disposes before its holder goes.

#include "platform/ScopedTickCallback.h"
#include "support/TestEnvironment.h"

#include <gdkmm/frameclock.h>
#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/window.h>

#include <gtest/gtest.h>

#include <memory>

using namespace orvane;
using orvane::testing::runMainLoopFor;
using orvane::testing::runMainLoopUntil;

namespace {

struct ShownWindow {
    ShownWindow() {
        window.set_default_size(200, 100);
        window.set_child(box);
        window.present();
    }
    ~ShownWindow() { window.destroy(); }

    Gtk::Window window;
    Gtk::Box box;
};

} // namespace

TEST(ScopedTickCallbackTest, RunsUntilStoppedOrEndedByItself) {
    ShownWindow shown;
    int frames = 0;
    ScopedTickCallback tick;
    tick.start(shown.box, [&](const Glib::RefPtr<Gdk::FrameClock>&) {
        ++frames;
        return true;
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return frames >= 3; }, 10));
    EXPECT_TRUE(tick.isRunning());
    tick.stop();
    EXPECT_FALSE(tick.isRunning());
    const int stoppedAt = frames;
    runMainLoopFor(0.2);
    EXPECT_EQ(frames, stoppedAt);

    // Ends by itself after two frames; stopping it afterwards removes nothing.
    int ended = 0;
    tick.start(shown.box, [&](const Glib::RefPtr<Gdk::FrameClock>&) { return ++ended < 2; });
    ASSERT_TRUE(runMainLoopUntil([&] { return !tick.isRunning(); }, 10));
    EXPECT_EQ(ended, 2);
    tick.stop();

    // A callback that starts its holder afresh replaces itself.
    int restarts = 0;
    int afterRestart = 0;
    std::function<bool(const Glib::RefPtr<Gdk::FrameClock>&)> restart;
    restart = [&](const Glib::RefPtr<Gdk::FrameClock>&) {
        if (++restarts < 3)
            tick.start(shown.box, restart);
        else
            tick.start(shown.box, [&](const Glib::RefPtr<Gdk::FrameClock>&) { return ++afterRestart < 3; });
        return true;
    };
    tick.start(shown.box, restart);
    ASSERT_TRUE(runMainLoopUntil([&] { return afterRestart >= 3; }, 10));
    runMainLoopFor(0.1);
    EXPECT_EQ(restarts, 3);
    EXPECT_EQ(afterRestart, 3);
    EXPECT_FALSE(tick.isRunning());
}

TEST(ScopedTickCallbackTest, GoesWithAManagedWidgetDisposedBeforeItsHolder) {
    ShownWindow shown;
    int frames = 0;
    auto tick = std::make_unique<ScopedTickCallback>();
    auto* area = Gtk::make_managed<Gtk::DrawingArea>();
    shown.box.append(*area);
    tick->start(*area, [&](const Glib::RefPtr<Gdk::FrameClock>&) {
        ++frames;
        return true;
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return frames >= 2; }, 10));
    // Removing the managed area from its parent finalizes it.
    shown.box.remove(*area);
    EXPECT_FALSE(tick->isRunning());
    const int removedAt = frames;
    runMainLoopFor(0.1);
    EXPECT_EQ(frames, removedAt);
    // Criticals are fatal here: neither touches the freed widget.
    tick->stop();
    tick.reset();
}
