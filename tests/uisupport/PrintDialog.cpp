/*
 * Finds GTK's print dialog among the open windows and prints through it to a PDF file, without
 * pointer input.
 */
#include "uisupport/PrintDialog.h"

#include "platform/GObjectRef.h"
#include "support/TestEnvironment.h"

#include <fstream>
#include <string>

namespace orvane::testing {

GtkPrintUnixDialog* openPrintDialog() {
    GListModel* windows = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
        // The list gives a new reference, dropped at the end of each round. The pointer returned
        // is borrowed and lasts only as long as the dialog is open.
        GObjectRef<GObject> window = adoptGObject(G_OBJECT(g_list_model_get_item(windows, i)));
        if (GTK_IS_PRINT_UNIX_DIALOG(window.get()) && gtk_widget_get_visible(GTK_WIDGET(window.get())))
            return GTK_PRINT_UNIX_DIALOG(window.get());
    }
    return nullptr;
}

bool printToFile(GtkPrintUnixDialog* dialog, const std::filesystem::path& path) {
    auto choice = adoptGObject(gtk_print_settings_new());
    gtk_print_settings_set_printer(choice.get(), "Print to File");
    gtk_print_settings_set(choice.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    // The path must be absolute, as GLib makes no URI from a relative one.
    GLibString uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    gtk_print_settings_set(choice.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, uri.get());
    gtk_print_unix_dialog_set_settings(dialog, choice.get());
    // GTK lists printers asynchronously, so the one asked for may be selected only later.
    // Answering OK earlier could act on another printer or none.
    if (!runMainLoopUntil(
            [&] {
                GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(dialog);
                return printer && std::string(gtk_printer_get_name(printer)) == "Print to File";
            },
            15))
        return false;
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    // Says that OK was given, not that the file is complete; callers wait for the file themselves.
    return true;
}

bool startsAsPDF(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string head(4, '\0');
    // A missing file or one under four bytes fails the read and gives false, so this can be polled
    // while printing runs.
    return in.read(head.data(), 4) && head == "%PDF";
}

} // namespace orvane::testing
