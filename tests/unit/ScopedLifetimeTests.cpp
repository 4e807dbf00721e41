// The holders that cut a connection or a GObject handler when their owner goes.

#include "platform/ScopedConnection.h"
#include "platform/ScopedSignalHandler.h"
#include "platform/ScopedSource.h"
#include "platform/Subscriptions.h"
#include "support/TestEnvironment.h"

#include <gio/gio.h>
#include <sigc++/signal.h>

#include <gtest/gtest.h>

using namespace orvane;

namespace {

// A GObject with a property to notify: a GSimpleAction's "enabled".
struct Action {
    Action() : object(g_simple_action_new("test", nullptr)) {}
    ~Action() {
        if (object)
            g_object_unref(object);
    }
    void toggle() { g_simple_action_set_enabled(object, !g_action_get_enabled(G_ACTION(object))); }
    gulong countNotifications(int* count) {
        return g_signal_connect_swapped(object, "notify::enabled",
                                        G_CALLBACK(+[](int* counter) { ++*counter; }), count);
    }
    GSimpleAction* object;
};

} // namespace

TEST(ScopedConnectionTest, CutsWhenItGoesIsReplacedOrReset) {
    sigc::signal<void()> signal;
    int calls = 0;
    {
        ScopedConnection first = signal.connect([&] { ++calls; });
        signal.emit();
        // Taking another connection cuts the one held before.
        first = signal.connect([&] { calls += 10; });
        signal.emit();
        ScopedConnection moved = std::move(first);
        EXPECT_FALSE(first.connected());
        EXPECT_TRUE(moved.connected());
        signal.emit();
    }
    signal.emit();
    EXPECT_EQ(calls, 21);

    // Released, it stays connected; a holder whose signal went first is harmless.
    sigc::connection kept;
    {
        ScopedConnection holder = signal.connect([&] { ++calls; });
        kept = holder.release();
    }
    EXPECT_TRUE(kept.connected());
    kept.disconnect();
    auto* shortLived = new sigc::signal<void()>;
    ScopedConnection orphan = shortLived->connect([] {});
    delete shortLived;
    EXPECT_FALSE(orphan.connected());
}

TEST(ScopedSignalHandlerTest, DisconnectsOnceAndForgetsAFinalizedObject) {
    Action action;
    int count = 0;
    {
        ScopedSignalHandler handler(action.object, action.countNotifications(&count));
        EXPECT_TRUE(handler.connected());
        action.toggle();
        ScopedSignalHandler moved = std::move(handler);
        action.toggle();
        EXPECT_TRUE(moved.connected());
    }
    action.toggle();
    EXPECT_EQ(count, 2);

    // The object goes first: the holder must not touch it afterwards.
    ScopedSignalHandler outlives(action.object, action.countNotifications(&count));
    g_object_unref(std::exchange(action.object, nullptr));
    EXPECT_FALSE(outlives.connected());
    EXPECT_EQ(outlives.object(), nullptr);
    outlives.disconnect();

    // A handler removed behind the holder's back is not removed twice.
    Action other;
    ScopedSignalHandler removed(other.object, other.countNotifications(&count));
    g_signal_handlers_disconnect_matched(other.object, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &count);
    EXPECT_FALSE(removed.connected());
}

TEST(SubscriptionsTest, ReleasesEverythingTogetherAndOnlyOnce) {
    sigc::signal<void()> signal;
    Action action;
    int calls = 0;
    int notifications = 0;
    int undone = 0;
    {
        Subscriptions subscriptions;
        subscriptions += signal.connect([&] { ++calls; });
        subscriptions.add(ScopedSignalHandler(action.object, action.countNotifications(&notifications)));
        subscriptions.onRelease([&] { ++undone; });
        signal.emit();
        action.toggle();
        subscriptions.release();
        EXPECT_TRUE(subscriptions.empty());
        signal.emit();
        action.toggle();
        // Taken again after a release, it holds and releases anew.
        subscriptions += signal.connect([&] { calls += 10; });
        subscriptions.onRelease([&] { ++undone; });
    }
    signal.emit();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(undone, 2);

    // A slot that releases its own holder while it runs.
    Subscriptions selfReleasing;
    selfReleasing += signal.connect([&] {
        ++calls;
        selfReleasing.release();
    });
    signal.emit();
    signal.emit();
    EXPECT_EQ(calls, 2);
}

TEST(ScopedSourceTest, RemovesARunningSourceAndLeavesAnEndedOneAlone) {
    int runs = 0;
    auto count = [](gpointer data) -> gboolean {
        ++*static_cast<int*>(data);
        return G_SOURCE_CONTINUE;
    };
    {
        ScopedSource repeating(g_timeout_add(1, count, &runs));
        EXPECT_TRUE(orvane::testing::runMainLoopUntil([&] { return runs >= 2; }, 5));
        EXPECT_TRUE(repeating.isActive());
    }
    const int afterRemoval = runs;
    orvane::testing::runMainLoopFor(0.05);
    EXPECT_EQ(runs, afterRemoval);

    // One that ended by itself: its id is not removed again (a critical otherwise).
    int once = 0;
    ScopedSource ended(g_idle_add(
        [](gpointer data) -> gboolean {
            ++*static_cast<int*>(data);
            return G_SOURCE_REMOVE;
        },
        &once));
    EXPECT_TRUE(orvane::testing::runMainLoopUntil([&] { return once == 1; }, 5));
    EXPECT_FALSE(ended.isActive());
    ended.reset();
    ScopedSource moved = std::move(ended);
    EXPECT_FALSE(moved.isActive());
}
