#pragma once

#include <glib-object.h>

#include <memory>
#include <type_traits>
#include <utility>

namespace orvane {

// One strong reference to a GObject: dropped when the holder goes, shared by
// copies (each copy holds its own reference).
template <class T> class GObjectRef {
public:
    GObjectRef() = default;
    GObjectRef(std::nullptr_t) {}
    ~GObjectRef() { reset(); }

    // Takes over a reference the caller already owns (a *_new() result).
    static GObjectRef adopt(T* object) { return GObjectRef(object); }
    // Adds a reference of its own (an object someone else owns).
    static GObjectRef ref(T* object) {
        if (object)
            g_object_ref(object);
        return GObjectRef(object);
    }

    // Takes a floating object (a new widget) for the holder's own: sinks the
    // floating reference, or adds one if it was sunk already.
    static GObjectRef sink(T* object) {
        if (object)
            g_object_ref_sink(object);
        return GObjectRef(object);
    }

    GObjectRef(const GObjectRef& other) : object_(other.object_) {
        if (object_)
            g_object_ref(object_);
    }
    GObjectRef(GObjectRef&& other) noexcept : object_(other.release()) {}
    GObjectRef& operator=(GObjectRef other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }

    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    T* operator->() const { return object_; }

    // Hands the reference to the caller, who must drop it.
    [[nodiscard]] T* release() { return std::exchange(object_, nullptr); }
    void reset() {
        if (auto* object = release())
            g_object_unref(object);
    }

    friend bool operator==(const GObjectRef& a, const GObjectRef& b) { return a.object_ == b.object_; }

private:
    explicit GObjectRef(T* object) : object_(object) {}

    T* object_ = nullptr;
};

template <class T> GObjectRef<T> adoptGObject(T* object) {
    return GObjectRef<T>::adopt(object);
}

template <class T> GObjectRef<T> refGObject(T* object) {
    return GObjectRef<T>::ref(object);
}

// Points at a GObject without keeping it alive: null once it is finalized.
template <class T> class WeakGObject {
public:
    WeakGObject() = default;
    ~WeakGObject() { reset(nullptr); }
    WeakGObject(const WeakGObject&) = delete;
    WeakGObject& operator=(const WeakGObject&) = delete;

    void reset(T* object) {
        if (object_ == object)
            return;
        if (object_)
            g_object_remove_weak_pointer(G_OBJECT(object_), reinterpret_cast<gpointer*>(&object_));
        object_ = object;
        if (object_)
            g_object_add_weak_pointer(G_OBJECT(object_), reinterpret_cast<gpointer*>(&object_));
    }
    T* get() const { return object_; }

private:
    T* object_ = nullptr;
};

// A GLib value that is not a GObject (a string, GBytes, a boxed WebKit type),
// freed by its own function when the holder goes.
template <auto Free> struct GLibFree {
    template <class T> void operator()(T* value) const { Free(value); }
};

template <class T, auto Free> using GLibPtr = std::unique_ptr<T, GLibFree<Free>>;

// A string GLib hands over (g_free).
using GLibString = GLibPtr<char, g_free>;

} // namespace orvane
