/*
 * Checks wrappers for GLib references and allocations, and tokens that tell observers whether
 * their owner is still alive. The GObject tests watch an object from outside, through its raw
 * reference count and a weak pointer that GLib clears, so they do not rely on the wrapper's own
 * answers. An inner block usually ends a wrapper's life, and the checks behind it see what its
 * destructor did. The allocation test counts calls of a custom free function instead, and the
 * token tests keep observers past their owner.
 */
#include "platform/GObjectRef.h"
#include "platform/LifetimeToken.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace orvane;

namespace {

// A plain GObject whose reference count and finalisation the tests can see.
struct Watched {
    // The object starts with one reference, which this struct does not drop itself: a test hands
    // it to a wrapper or unrefs it by hand.
    GObject* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    // GLib keeps the address of this field, so a Watched must stay where it was built.
    GObject* weak = object; // cleared by GLib once the object is finalised

    Watched() { g_object_add_weak_pointer(object, reinterpret_cast<gpointer*>(&weak)); }
    // If the object outlives the watcher, GLib would later write null into a dead stack slot
    // unless the pointer is unregistered here.
    ~Watched() {
        if (weak)
            g_object_remove_weak_pointer(weak, reinterpret_cast<gpointer*>(&weak));
    }
    unsigned refs() const { return weak ? g_atomic_int_get(&weak->ref_count) : 0u; }
    bool finalised() const { return weak == nullptr; }
};

} // namespace

TEST(GObjectRefTest, AdoptTakesOverTheReferenceAndDropsItOnce) {
    Watched w;
    {
        auto held = adoptGObject(w.object);
        EXPECT_EQ(w.refs(), 1u);
        EXPECT_EQ(held.get(), w.object);
    }
    EXPECT_TRUE(w.finalised());
}

TEST(GObjectRefTest, RefAddsAReferenceOfItsOwn) {
    Watched w;
    {
        auto held = refGObject(w.object);
        EXPECT_EQ(w.refs(), 2u);
    }
    EXPECT_EQ(w.refs(), 1u);
    g_object_unref(w.object);
    EXPECT_TRUE(w.finalised());
}

TEST(GObjectRefTest, CopiesReferenceMovesTransferAndAssignmentDropsTheOld) {
    Watched a, b;
    auto first = adoptGObject(a.object);
    {
        auto copy = first;
        EXPECT_EQ(a.refs(), 2u);
        auto moved = std::move(copy);
        EXPECT_EQ(a.refs(), 2u);
        EXPECT_FALSE(copy);
        EXPECT_TRUE(moved == first);
    }
    EXPECT_EQ(a.refs(), 1u);

    first = adoptGObject(b.object); // the old object loses its only reference
    EXPECT_TRUE(a.finalised());
    EXPECT_EQ(b.refs(), 1u);
    // Dropping the old reference before taking the new one would finalise b here, since the count
    // is 1.
    first = first; // self-assignment keeps it
    EXPECT_EQ(b.refs(), 1u);
    first = nullptr;
    EXPECT_TRUE(b.finalised());
}

TEST(GObjectRefTest, ReleaseHandsTheReferenceBack) {
    Watched w;
    auto held = adoptGObject(w.object);
    GObject* raw = held.release();
    EXPECT_FALSE(held);
    held.reset(); // nothing left to drop
    EXPECT_EQ(w.refs(), 1u);
    g_object_unref(raw);
    EXPECT_TRUE(w.finalised());
}

TEST(GObjectRefTest, SinkOwnsAFloatingObject) {
    // A floating object already counts 1. Sinking claims that reference, so the count stays 1
    // instead of becoming 2.
    auto* floating = G_OBJECT(g_object_new(G_TYPE_INITIALLY_UNOWNED, nullptr));
    ASSERT_TRUE(g_object_is_floating(floating));
    GObject* weak = floating;
    g_object_add_weak_pointer(floating, reinterpret_cast<gpointer*>(&weak));
    {
        auto held = GObjectRef<GObject>::sink(floating);
        EXPECT_FALSE(g_object_is_floating(floating));
        EXPECT_EQ(g_atomic_int_get(&floating->ref_count), 1u);
    }
    EXPECT_EQ(weak, nullptr);
}

namespace {
int freedCount = 0;
void countingFree(int* value) {
    ++freedCount;
    delete value;
}
} // namespace

TEST(GLibPtrTest, FreesOnceWithItsOwnFunction) {
    freedCount = 0;
    {
        GLibPtr<int, countingFree> held(new int(7));
        auto moved = std::move(held);
        EXPECT_EQ(*moved, 7);
    }
    EXPECT_EQ(freedCount, 1);
    { GLibPtr<int, countingFree> empty; }
    // The count is still 1: an empty pointer must not call the free function.
    EXPECT_EQ(freedCount, 1);

    GLibString text(g_strdup("freed by g_free"));
    EXPECT_STREQ(text.get(), "freed by g_free");
    GLibPtr<GBytes, g_bytes_unref> bytes(g_bytes_new("abc", 3));
    EXPECT_EQ(g_bytes_get_size(bytes.get()), 3u);
}

TEST(LifetimeTokenTest, ObserversSeeTheOwnerGo) {
    std::vector<std::function<bool()>> callbacks;
    {
        LifetimeToken token;
        auto observer = token.observer();
        callbacks.push_back([observer] { return observer.isAlive(); });
        EXPECT_TRUE(observer.isAlive());
        EXPECT_TRUE(callbacks.back()());
    }
    EXPECT_FALSE(callbacks.back()());
    EXPECT_FALSE(LifetimeToken::Observer().isAlive());
}

TEST(LifetimeTokenTest, EndingEarlyAndCopiedOwnersAreSeparate) {
    LifetimeToken original;
    auto early = original.observer();
    {
        LifetimeToken copy = original;
        auto ofCopy = copy.observer();
        // Assignment leaves the copy its own life: had it taken over the original's, ofCopy would
        // report the end here.
        copy = original;
        EXPECT_TRUE(ofCopy.isAlive());
        copy.end();
        EXPECT_FALSE(ofCopy.isAlive());
        EXPECT_TRUE(early.isAlive()); // the original lives on
    }
    original.end();
    EXPECT_FALSE(early.isAlive());
    EXPECT_FALSE(original.observer().isAlive());
}
