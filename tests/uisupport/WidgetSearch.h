#pragma once

#include <gtkmm/label.h>
#include <gtkmm/widget.h>

#include <string>

namespace orvane::testing {

// The first widget under root (root included) whose name is the given
// identifier, depth first.
inline Gtk::Widget* findNamed(Gtk::Widget& root, const std::string& name) {
    if (root.get_name().raw() == name)
        return &root;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = findNamed(*child, name))
            return found;
    return nullptr;
}

// Whether a label under root (root included) shows exactly this text.
inline bool holdsLabel(Gtk::Widget& root, const std::string& text) {
    if (auto* label = dynamic_cast<Gtk::Label*>(&root); label && label->get_text().raw() == text)
        return true;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (holdsLabel(*child, text))
            return true;
    return false;
}

} // namespace orvane::testing
