#pragma once

#include <gtkmm/widget.h>

#include <functional>

namespace orvane::testing {

// The first widget of type T under root (root included) that passes the
// test, depth first.
template <class T> T* findWidget(Gtk::Widget& root, const std::function<bool(T&)>& test = {}) {
    if (auto* found = dynamic_cast<T*>(&root); found && (!test || test(*found)))
        return found;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = findWidget<T>(*child, test))
            return found;
    return nullptr;
}

} // namespace orvane::testing
