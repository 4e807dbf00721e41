// Attachments: the file chooser, files and images dropped on the panel,
// images pasted into the prompt, and the preview of an attached image.

#include "views/assistant/KivoSidebarView.h"

#include "platform/GLibError.h"
#include "platform/GObjectRef.h"
#include "platform/Localization.h"
#include "platform/Log.h"
#include "stores/KivoSidebarModel.h"
#include "views/assistant/AISidebarImagePreviewSheet.h"

#include <gdkmm/clipboard.h>
#include <gdkmm/texture.h>
#include <giomm/file.h>
#include <glibmm/main.h>
#include <gtkmm/dialog.h>
#include <gtkmm/droptarget.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <memory>

namespace orvane::views {

namespace {

Bytes pngBytes(const Glib::RefPtr<Gdk::Texture>& texture) {
    auto png = texture->save_to_png_bytes();
    gsize size = 0;
    const auto* data = static_cast<const std::uint8_t*>(png->get_data(size));
    return Bytes(data, data + size);
}

} // namespace

void KivoSidebarView::installDropTarget() {
    auto drop = Gtk::DropTarget::create(G_TYPE_INVALID, Gdk::DragAction::COPY);
    drop->set_gtypes({GDK_TYPE_FILE_LIST, GDK_TYPE_TEXTURE});
    drop->signal_drop().connect(
        [this](const Glib::ValueBase& value, double, double) {
            const GValue* raw = value.gobj();
            if (G_VALUE_HOLDS(raw, GDK_TYPE_FILE_LIST)) {
                auto* files = static_cast<GSList*>(g_value_get_boxed(raw));
                if (!files)
                    return false;
                // One file at a time, as the chooser takes them.
                GFile* file = G_FILE(files->data);
                char* path = g_file_get_path(file);
                if (!path)
                    return false;
                model_.handleFileImport(std::filesystem::path(path));
                g_free(path);
                return true;
            }
            if (G_VALUE_HOLDS(raw, GDK_TYPE_TEXTURE)) {
                auto* texture = GDK_TEXTURE(g_value_get_object(raw));
                if (!texture)
                    return false;
                model_.addPastedImage(pngBytes(Glib::wrap(texture, true)));
                return true;
            }
            return false;
        },
        false);
    add_controller(drop);
}

// Whether the clipboard offers something that reads as the type, from this
// program or from another one: image data in any format GTK decodes for a
// texture, a URI list for a file list.
bool KivoSidebarView::clipboardOffers(GType type) {
    GdkContentFormats* offered = gdk_clipboard_get_formats(get_clipboard()->gobj());
    if (!offered)
        return false;
    GdkContentFormats* readable =
        gdk_content_formats_union_deserialize_gtypes(gdk_content_formats_ref(offered));
    const bool offers = gdk_content_formats_contain_gtype(readable, type);
    gdk_content_formats_unref(readable);
    return offers;
}

void KivoSidebarView::pasteImage() {
    auto clipboard = get_clipboard();
    clipboard->read_texture_async(
        [this, clipboard, alive = model_.lifetimeToken()](const Glib::RefPtr<Gio::AsyncResult>& result) {
            Glib::RefPtr<Gdk::Texture> texture;
            try {
                texture = clipboard->read_texture_finish(result);
            } catch (const Glib::Error& error) {
                Log::error("Kivo", std::string("Orvane failed to read the pasted image: ") + error.what());
                return;
            }
            if (texture && alive.isAlive())
                model_.addPastedImage(pngBytes(texture));
        });
}

// Files copied elsewhere: the first that is a picture by its name is
// attached; a list without one pastes as text, as Ctrl+V would have.
void KivoSidebarView::pasteImageFile() {
    struct Read {
        KivoSidebarView* view;
        LifetimeToken::Observer alive;
    };
    gdk_clipboard_read_value_async(
        get_clipboard()->gobj(), GDK_TYPE_FILE_LIST, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* clipboard, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Read> read(static_cast<Read*>(data));
            GLibError error;
            const GValue* value =
                gdk_clipboard_read_value_finish(GDK_CLIPBOARD(clipboard), result, error.out());
            error.log(Log::Level::warning, "Kivo", "read the pasted files");
            if (!read->alive.isAlive())
                return;
            auto* files = value ? static_cast<GSList*>(g_value_get_boxed(value)) : nullptr;
            for (GSList* item = files; item; item = item->next) {
                GLibString path(g_file_get_path(G_FILE(item->data)));
                if (!path)
                    continue;
                gboolean uncertain = FALSE;
                GLibString type(g_content_type_guess(path.get(), nullptr, 0, &uncertain));
                if (type && g_content_type_is_a(type.get(), "image/*")) {
                    read->view->model_.addPastedImageFile(path.get());
                    return;
                }
            }
            g_signal_emit_by_name(read->view->promptView_.gobj(), "paste-clipboard");
        },
        new Read{this, lifetime_.observer()});
}

Glib::RefPtr<Gtk::FileFilter> KivoSidebarView::attachmentFilter() {
    auto filter = Gtk::FileFilter::create();
    filter->set_name(tr("Text files and images"));
    // A type matches its subtypes too: text/plain takes the scripts, JSON,
    // XML, YAML and the other types that are text underneath.
    for (const char* type : {"text/*", "text/plain", "application/json", "image/*"})
        filter->add_mime_type(type);
    return filter;
}

void KivoSidebarView::refreshFileImporter() {
    if (!model_.isFileImporterPresented()) {
        if (!fileChooser_)
            return;
        fileChooser_->hide();
        // It may be answering right now: it goes once its handler has returned.
        Glib::signal_idle().connect_once([gone = std::move(fileChooser_)] {});
        return;
    }
    if (fileChooser_)
        return;
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    fileChooser_ = Gtk::FileChooserNative::create(tr("Upload file from computer"), *window,
                                                  Gtk::FileChooser::Action::OPEN, tr("Open"), tr("Cancel"));
    fileChooser_->set_modal(true);
    fileChooser_->set_select_multiple(false);
    fileChooser_->add_filter(attachmentFilter());
    fileChooser_->signal_response().connect([this, alive = model_.lifetimeToken()](int response) {
        std::optional<std::filesystem::path> chosen;
        if (response == int(Gtk::ResponseType::ACCEPT))
            if (auto file = fileChooser_->get_file())
                chosen = file->get_path();
        if (alive.isAlive())
            model_.handleFileImport(chosen);
    });
    fileChooser_->show();
}

void KivoSidebarView::refreshImagePreview() {
    const auto& preview = model_.presentedImagePreview();
    if (previewSheet_ && (!preview || previewSheet_->preview().id != preview->id)) {
        previewSheet_->hide();
        // It may be closing itself right now: it goes once that has returned.
        Glib::signal_idle().connect_once(
            [gone = std::shared_ptr<AISidebarImagePreviewSheet>(std::move(previewSheet_))] {});
    }
    if (!preview || previewSheet_)
        return;
    previewSheet_ =
        std::make_unique<AISidebarImagePreviewSheet>(*preview, [this, alive = model_.lifetimeToken()] {
            if (alive.isAlive())
                model_.closeImagePreview();
        });
    if (auto* window = dynamic_cast<Gtk::Window*>(get_root()))
        previewSheet_->set_transient_for(*window);
    previewSheet_->present();
}

} // namespace orvane::views
