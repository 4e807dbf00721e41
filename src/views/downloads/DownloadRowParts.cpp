/*
 * Builds the parts download rows are put together from: a text label, the look of a clickable row,
 * a file's menu and a file's icon. The functions keep no state between calls. The labels and
 * images they return are managed widgets, so the container they are added to owns them.
 */
#include "views/downloads/DownloadRowParts.h"

#include "platform/GLibError.h"
#include "platform/GObjectRef.h"
#include "platform/Localization.h"
#include "services/desktop/FileOpening.h"
#include "views/InterfaceStyle.h"
#include "views/ui/ButtonTreatment.h"
#include "views/ui/ContextMenu.h"

#include <gtkmm/gestureclick.h>
#include <gtkmm/image.h>

#include <gio/gio.h>

namespace orvane::views {

void installDownloadsStyle() {
    InterfaceStyle::addStyleSheetResourceOnce("/app/orvane/Orvane/css/downloads.css");
}

// The label fills the width its parent gives it, so the caller decides whether a long text is
// ellipsized or wrapped.
Gtk::Label* downloadRowText(const std::string& value, const char* cssClass) {
    auto* label = Gtk::make_managed<Gtk::Label>(value);
    label->set_xalign(0);
    label->set_max_width_chars(1);
    label->add_css_class(cssClass);
    return label;
}

void makeDownloadRow(Gtk::Button& button, const char* lookClass) {
    installDownloadsStyle();
    buttonTreatment(button, ButtonTreatment::plain);
    button.add_css_class("downloads-row");
    button.add_css_class(lookClass);
}

// The path is asked for each time the menu opens, and both entries keep that answer, so they act
// on the file the menu was opened for even if the row's file changes meanwhile.
void attachDownloadFileMenu(Gtk::Widget& row, std::function<std::filesystem::path()> path) {
    auto openMenu = [&row, path = std::move(path)](double x, double y) {
        const std::filesystem::path file = path();
        if (file.empty())
            return;
        popUpContextMenu(row, x, y,
                         {{tr("Open"), [file] { FileOpening::open(file); }, {}},
                          {tr("Show in Files"), [file] { FileOpening::reveal(file); }, {}}},
                         "download-file-menu");
    };
    auto click = Gtk::GestureClick::create();
    click->set_button(GDK_BUTTON_SECONDARY);
    click->signal_pressed().connect([openMenu](int, double x, double y) { openMenu(x, y); });
    row.add_controller(click);
    // The keyboard reaches the same menu from the row's button.
    handleItemKeys(row, {}, openMenu);
}

// The icon is read synchronously. The generic one also stands in when the query fails or its
// answer holds no icon.
Gtk::Widget* downloadFileIcon(const std::filesystem::path& path, int size) {
    GObjectRef<GFile> file = adoptGObject(g_file_new_for_path(path.c_str()));
    GLibError error;
    GObjectRef<GFileInfo> info = adoptGObject(g_file_query_info(
        file.get(), G_FILE_ATTRIBUTE_STANDARD_ICON, G_FILE_QUERY_INFO_NONE, nullptr, error.out()));
    // A file moved or deleted since shows the generic icon.
    if (!error.matches(G_IO_ERROR, G_IO_ERROR_NOT_FOUND))
        error.log(Log::Level::info, "Downloads", "read the icon of " + path.string());
    auto* image = Gtk::make_managed<Gtk::Image>();
    // The icon belongs to `info`, which has to live until the image has taken its own reference.
    if (GIcon* icon = info ? g_file_info_get_icon(info.get()) : nullptr)
        gtk_image_set_from_gicon(image->gobj(), icon);
    else
        image->set_from_icon_name("text-x-generic");
    image->set_pixel_size(size);
    image->set_size_request(size, size);
    return image;
}

} // namespace orvane::views
