/*
 * Lets tests write published fields directly and count the changes announced. The free functions
 * setField and modifyField forward to PublishedFieldWriter, where overloads pick the Published or
 * the PublishedList form from the field's type. FieldChangeCounter listens to the fields' change
 * signals.
 */
#pragma once

#include "platform/ScopedConnection.h"
#include "stores/Published.h"
#include "stores/PublishedList.h"

#include <utility>
#include <vector>

namespace orvane {

// Fixtures that put a store into a state directly, past its operations.
struct PublishedFieldWriter {
    template <typename T, typename O, typename V> static void set(Published<T, O>& field, V&& value) {
        // T is built explicitly from the value, so a string literal will do for a std::string
        // field.
        field.set(T(std::forward<V>(value)));
    }
    template <typename T, typename O, typename Edit> static void modify(Published<T, O>& field, Edit&& edit) {
        field.modify(std::forward<Edit>(edit));
    }
    template <typename R, typename O, typename V> static void set(PublishedList<R, O>& field, V&& value) {
        // The whole list is replaced; a vector passed as a temporary is moved in, a named one is
        // copied.
        field.set(std::vector<R>(std::forward<V>(value)));
    }
    template <typename R, typename O, typename Edit>
    static void modify(PublishedList<R, O>& field, Edit&& edit) {
        field.modify(std::forward<Edit>(edit));
    }
};

template <typename T, typename O, typename V> void setField(Published<T, O>& field, V&& value) {
    PublishedFieldWriter::set(field, std::forward<V>(value));
}
template <typename T, typename O, typename Edit> void modifyField(Published<T, O>& field, Edit&& edit) {
    PublishedFieldWriter::modify(field, std::forward<Edit>(edit));
}
template <typename R, typename O, typename V> void setField(PublishedList<R, O>& field, V&& value) {
    PublishedFieldWriter::set(field, std::forward<V>(value));
}
template <typename R, typename O, typename Edit> void modifyField(PublishedList<R, O>& field, Edit&& edit) {
    PublishedFieldWriter::modify(field, std::forward<Edit>(edit));
}

// Counts the assignments the given fields announce while it lives, for
// tests of what an operation leaves untouched.
class FieldChangeCounter {
public:
    // Takes fields of different types together and watches them in the order given; one counter
    // sums them all.
    template <typename... Fields> explicit FieldChangeCounter(Fields&... fields) { (watch(fields), ...); }
    int count() const { return count_; }
    void reset() { count_ = 0; }

private:
    template <typename Field> void watch(Field& field) {
        // The callback holds this counter's address, so the counter must stay where it is while
        // connected.
        connections_.emplace_back(field.signalChanged().connect([this] { ++count_; }));
    }
    int count_ = 0;
    // Declared after count_ and so destroyed before it, which keeps the callbacks from outliving
    // the number they raise.
    std::vector<ScopedConnection> connections_;
};

} // namespace orvane
