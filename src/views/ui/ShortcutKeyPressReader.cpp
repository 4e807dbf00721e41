/*
 * Turns raw GTK key events into layout-independent shortcut presses and answers small questions
 * about modifiers, Return and text fields. A press is named in stages: fixed names for arrows,
 * paging and Tab, then keypad digits, then the key's unshifted character, with a search through
 * the other layouts when that is not ASCII. The functions keep no state; they work from the
 * event's values, the display's keymap and the widget passed in.
 */
#include "views/ui/ShortcutKeyPressReader.h"

#include <gdk/gdk.h>
#include <glibmm/ustring.h>
#include <gtk/gtk.h>

#include <optional>

namespace orvane::views {
namespace {

bool isAsciiKey(guint keyval) {
    const gunichar character = gdk_keyval_to_unicode(keyval);
    // Space (0x20) and DEL (0x7f) fall outside, so only visible characters count.
    return character > 0x20 && character < 0x7f;
}

// The key's unshifted character in the first layout that gives it one of
// ASCII: on a Cyrillic or Greek layout Ctrl+T is still pressed on the T key,
// as GTK's own accelerators read it.
std::optional<guint> latinKeyOf(GdkDisplay* display, guint keycode) {
    GdkKeymapKey* keys = nullptr;
    guint* keyvals = nullptr;
    int count = 0;
    if (!gdk_display_map_keycode(display, keycode, &keys, &keyvals, &count))
        return std::nullopt;
    std::optional<guint> found;
    int foundGroup = 0;
    // The keymap lists one entry per layout group and shift level. Level 0 is the unshifted one,
    // and the lowest group wins whatever the listing order: with Russian as group 0 and US as
    // group 1, the T key's Cyrillic letter is passed over and "t" from group 1 is found.
    for (int i = 0; i < count; ++i)
        if (keys[i].level == 0 && isAsciiKey(keyvals[i]) && (!found || keys[i].group < foundGroup)) {
            found = keyvals[i];
            foundGroup = keys[i].group;
        }
    // GDK hands both arrays to the caller to free.
    g_free(keys);
    g_free(keyvals);
    return found;
}

std::string keyName(guint keyval, guint keycode, guint group) {
    switch (keyval) {
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
        return "Left";
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
        return "Right";
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
        return "Up";
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
        return "Down";
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up:
        return "PageUp";
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
        return "PageDown";
    case GDK_KEY_Tab:
    // Shift+Tab commonly arrives as ISO_Left_Tab; Shift is reported separately, so both share one
    // name.
    case GDK_KEY_ISO_Left_Tab:
    case GDK_KEY_KP_Tab:
        return "Tab";
    default:
        break;
    }
    // Handled before the unshifted lookup, which ignores Num Lock and would turn a keypad digit
    // into its navigation key. KP_5 gives '0' + 5, so "5".
    if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9)
        return std::string(1, static_cast<char>('0' + (keyval - GDK_KEY_KP_0)));
    guint base = keyval;
    if (auto* display = gdk_display_get_default()) {
        guint unshifted = 0;
        // Translating again with no modifiers undoes Shift: on a US layout "+" becomes "=". If the
        // translation fails, the event's own keyval stands.
        if (gdk_display_translate_key(display, keycode, GdkModifierType(0), static_cast<int>(group),
                                      &unshifted, nullptr, nullptr, nullptr))
            base = unshifted;
        if (!isAsciiKey(base))
            base = latinKeyOf(display, keycode).value_or(base);
    }
    // Letters are named in upper case with or without Shift, so "t" gives "T". A key without a
    // printable character, Space included, gets an empty name.
    const gunichar character = gdk_keyval_to_unicode(gdk_keyval_to_upper(base));
    if (character == 0 || g_unichar_isspace(character) || g_unichar_iscntrl(character))
        return {};
    return Glib::ustring(1, character).raw();
}

} // namespace

ShortcutKeyPress readShortcutKeyPress(const Gtk::EventControllerKey& controller, guint keyval, guint keycode,
                                      Gdk::ModifierType state, const Gtk::Widget* focus) {
    using Modifier = Gdk::ModifierType;
    auto held = [&](Modifier modifier) { return (state & modifier) == modifier; };
    ShortcutKeyPress press;
    press.ctrl = held(Modifier::CONTROL_MASK);
    press.alt = held(Modifier::ALT_MASK);
    press.shift = held(Modifier::SHIFT_MASK);
    press.super = held(Modifier::SUPER_MASK);
    press.key = keyName(keyval, keycode, controller.get_group());
    press.inTextField = isTextField(focus);
    return press;
}

bool holdsShortcutModifier(Gdk::ModifierType state) {
    using Modifier = Gdk::ModifierType;
    // Shift alone does not count, since it is part of ordinary typing.
    return (state & (Modifier::CONTROL_MASK | Modifier::ALT_MASK | Modifier::SUPER_MASK)) != Modifier(0);
}

bool isModifierKey(guint keyval) {
    // The keysym range from Shift_L to Hyper_R also takes in Caps Lock and Meta; AltGr lies
    // outside it and is tested separately.
    return (keyval >= GDK_KEY_Shift_L && keyval <= GDK_KEY_Hyper_R) || keyval == GDK_KEY_ISO_Level3_Shift;
}

bool isLastModifierReleased(guint keyval, Gdk::ModifierType state) {
    using Modifier = Gdk::ModifierType;
    if (!isModifierKey(keyval))
        return false;
    // The state still includes the key being released, so its bit is cleared before the test.
    // Releasing Ctrl from Ctrl+Shift leaves Shift and gives false; releasing Shift afterwards
    // leaves nothing and gives true.
    auto held =
        state & (Modifier::SHIFT_MASK | Modifier::CONTROL_MASK | Modifier::ALT_MASK | Modifier::SUPER_MASK);
    switch (keyval) {
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R:
        held &= ~Modifier::SHIFT_MASK;
        break;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R:
        held &= ~Modifier::CONTROL_MASK;
        break;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
    // Common X layouts report an Alt key pressed with Shift as Meta, so Meta clears the Alt bit
    // too.
    case GDK_KEY_Meta_L:
    case GDK_KEY_Meta_R:
        held &= ~Modifier::ALT_MASK;
        break;
    case GDK_KEY_Super_L:
    case GDK_KEY_Super_R:
        held &= ~Modifier::SUPER_MASK;
        break;
    default:
        break;
    }
    return held == Modifier(0);
}

bool isModifiedReturn(guint keyval, Gdk::ModifierType state) {
    using Modifier = Gdk::ModifierType;
    const bool enter = keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter || keyval == GDK_KEY_ISO_Enter;
    return enter &&
           (state & (Modifier::SHIFT_MASK | Modifier::CONTROL_MASK | Modifier::ALT_MASK)) != Modifier(0);
}

bool isTextField(const Gtk::Widget* widget) {
    if (!widget)
        return false;
    GtkWidget* gobj = const_cast<GtkWidget*>(widget->gobj());
    // A read-only field does not count as a text field. GTK entries put the focus on an inner
    // GtkText, which is editable in its own right and so is recognised here.
    if (GTK_IS_EDITABLE(gobj))
        return gtk_editable_get_editable(GTK_EDITABLE(gobj));
    if (GTK_IS_TEXT_VIEW(gobj))
        return gtk_text_view_get_editable(GTK_TEXT_VIEW(gobj));
    return false;
}

} // namespace orvane::views
