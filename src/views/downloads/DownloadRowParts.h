#pragma once

#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <filesystem>
#include <functional>
#include <string>

namespace orvane::views {

// The pieces the downloads popover's rows share.

// Loads the popover's style sheet once per display.
void installDownloadsStyle();

// A text of a row, at the leading edge, asking for no width of its own, so a
// long one is cut or wrapped inside the popover's width instead of widening it.
Gtk::Label* downloadRowText(const std::string& value, const char* cssClass);

// Makes a button a row of the popover: flat, a faint fill under the pointer,
// the whole padded area clickable.
void makeDownloadRow(Gtk::Button& button, const char* lookClass);

// "Open" and "Show in Files" on a right-click of the row, or the Menu key or
// Shift+F10 on it, while `path` says which file (an empty path: no menu).
void attachDownloadFileMenu(Gtk::Widget& row, std::function<std::filesystem::path()> path);

// The file's icon as the desktop shows it.
Gtk::Widget* downloadFileIcon(const std::filesystem::path& path, int size);

} // namespace orvane::views
