// The downloads popover of the program's window with real downloads from a
// server on 127.0.0.1, driven by real clicks (xdotool).

#include "platform/Paths.h"
#include "services/desktop/FileOpening.h"
#include "stores/BrowserStore.h"
#include "stores/DownloadsStore.h"
#include "stores/PageStateModel.h"
#include "stores/WindowPopoversModel.h"
#include "support/EventStreamStandIn.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"
#include "uisupport/ApplicationWindowTest.h"
#include "uisupport/PageScriptValue.h"
#include "uisupport/PrivateSessionBus.h"
#include "uisupport/TextResolution.h"
#include "uisupport/WidgetSearch.h"
#include "uisupport/WindowScreenshot.h"
#include "views/downloads/DownloadsPopoverView.h"
#include "views/downloads/SessionDownloadRow.h"
#include "views/ui/Accessibility.h"
#include "views/ui/ContextMenu.h"
#include "web/WebViewCoordinator.h"

#include <giomm/file.h>
#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/root.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

using namespace orvane;
using namespace orvane::testing;
namespace fs = std::filesystem;

namespace {

// A download the server sends a little at a time: `chunks` pieces with their
// total announced, or pieces without end and without a length.
class TrickleDownload {
public:
    TrickleDownload(LocalHttpServer& server, const std::string& path, std::string filename,
                    std::optional<std::size_t> chunks)
        : filename_(std::move(filename)), chunks_(chunks) {
        soup_server_add_handler(server.server(), path.c_str(), &TrickleDownload::handle, this, nullptr);
    }
    ~TrickleDownload() {
        for (auto* stream : streams_)
            stop(stream);
    }
    // The server goes away in the middle of every running response.
    void cutOff() {
        for (auto* stream : std::vector<Stream*>(streams_)) {
            if (stream->timer)
                g_source_remove(std::exchange(stream->timer, 0));
            g_socket_close(soup_server_message_get_socket(stream->message), nullptr);
        }
    }

private:
    static constexpr std::size_t chunkSize = 4096;
    struct Stream {
        TrickleDownload* owner;
        SoupServerMessage* message;
        std::size_t sent = 0;
        guint timer = 0;
        gulong finished = 0;
    };

    static void handle(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
        auto* self = static_cast<TrickleDownload*>(data);
        soup_server_message_set_status(message, 200, nullptr);
        SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
        soup_message_headers_set_content_type(headers, "application/octet-stream", nullptr);
        const std::string disposition = "attachment; filename=\"" + self->filename_ + "\"";
        soup_message_headers_append(headers, "Content-Disposition", disposition.c_str());
        if (self->chunks_)
            soup_message_headers_set_content_length(headers, goffset(*self->chunks_ * chunkSize));
        else
            soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
        auto* stream = new Stream{self, message};
        g_object_ref(message);
        self->streams_.push_back(stream);
        stream->finished =
            g_signal_connect_swapped(message, "finished", G_CALLBACK(+[](Stream* s) {
                                         auto& all = s->owner->streams_;
                                         all.erase(std::remove(all.begin(), all.end(), s), all.end());
                                         s->owner->stop(s);
                                     }),
                                     stream);
        soup_server_message_pause(message);
        stream->timer = g_timeout_add(40, &TrickleDownload::sendChunk, stream);
    }

    static gboolean sendChunk(gpointer data) {
        auto* stream = static_cast<Stream*>(data);
        SoupMessageBody* body = soup_server_message_get_response_body(stream->message);
        const std::string chunk(chunkSize, 'x');
        soup_message_body_append(body, SOUP_MEMORY_COPY, chunk.data(), chunk.size());
        const bool done = stream->owner->chunks_ && ++stream->sent == *stream->owner->chunks_;
        if (done) {
            soup_message_body_complete(body);
            stream->timer = 0;
        }
        soup_server_message_unpause(stream->message);
        return done ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
    }

    void stop(Stream* stream) {
        if (stream->timer)
            g_source_remove(stream->timer);
        g_signal_handler_disconnect(stream->message, stream->finished);
        g_object_unref(stream->message);
        delete stream;
    }

    std::string filename_;
    std::optional<std::size_t> chunks_;
    std::vector<Stream*> streams_;
};

// The desktop's file manager as the session bus offers it: records the files
// it is asked to show.
class RecordingFileManager {
public:
    RecordingFileManager() {
        bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (!bus_)
            return;
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
            "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
            "<arg type='as' name='uris' direction='in'/><arg type='s' name='startupId' direction='in'/>"
            "</method></interface></node>",
            nullptr);
        static const GDBusInterfaceVTable vtable{&RecordingFileManager::call, nullptr, nullptr, {}};
        registration_ = g_dbus_connection_register_object(
            bus_, "/org/freedesktop/FileManager1", node->interfaces[0], &vtable, this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        owner_ = g_bus_own_name_on_connection(
            bus_, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_REPLACE,
            +[](GDBusConnection*, const char*, gpointer data) {
                static_cast<RecordingFileManager*>(data)->owned_ = true;
            },
            nullptr, this, nullptr);
        runMainLoopUntil([&] { return owned_; }, 5);
    }
    ~RecordingFileManager() {
        if (owner_)
            g_bus_unown_name(owner_);
        if (registration_)
            g_dbus_connection_unregister_object(bus_, registration_);
        if (bus_)
            g_object_unref(bus_);
    }

    bool isOnTheBus() const { return owned_; }
    std::vector<std::string> shown;

private:
    static void call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<RecordingFileManager*>(data);
        if (g_strcmp0(method, "ShowItems") == 0) {
            GVariantIter* uris = nullptr;
            const char* startup = nullptr;
            g_variant_get(parameters, "(as&s)", &uris, &startup);
            const char* uri = nullptr;
            while (g_variant_iter_next(uris, "&s", &uri))
                self->shown.push_back(uri);
            g_variant_iter_free(uris);
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    GDBusConnection* bus_ = nullptr;
    guint registration_ = 0;
    guint owner_ = 0;
    bool owned_ = false;
};

template <typename T> void collect(Gtk::Widget& root, std::vector<T*>& found) {
    if (auto* typed = dynamic_cast<T*>(&root))
        found.push_back(typed);
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        collect(*child, found);
}

// The widget's pixels as drawn now.
std::vector<guchar> drawing(Gtk::Widget& widget) {
    auto texture = screenshot(widget);
    if (!texture)
        return {};
    std::vector<guchar> pixels(static_cast<std::size_t>(texture->get_width() * texture->get_height() * 4));
    texture->download(pixels.data(), static_cast<gsize>(texture->get_width() * 4));
    return pixels;
}

std::string shownText(Gtk::Widget& root) {
    std::vector<Gtk::Label*> labels;
    collect(root, labels);
    std::string text;
    for (auto* label : labels)
        if (label->get_mapped())
            text += label->get_text() + "\n";
    return text;
}

// A file the server hands out as an attachment under the name.
void serveAttachment(LocalHttpServer& server, const std::string& path, const std::string& name,
                     const std::string& body) {
    server.route(path, [name, body](const LocalHttpServer::Request&) {
        LocalHttpServer::Response response;
        response.contentType = "application/octet-stream";
        response.body = body;
        response.headers["Content-Disposition"] = "attachment; filename=\"" + name + "\"";
        return response;
    });
}

class DownloadsWindowTest : public ApplicationWindowTest {
protected:
    void SetUp() override {
        if (!hasXdotool())
            GTEST_SKIP() << "needs xdotool";
        openFixtureWindow(1200, 800);
    }

    DownloadsStore& downloads() { return content->store().downloadsStore(); }
    const DownloadsStore::Item* item(const std::string& filename) {
        for (const auto& entry : downloads().items())
            if (entry.filename == filename)
                return &entry;
        return nullptr;
    }
    // The active tab shows the page and has stopped asking for it: a load
    // started earlier would take the place of the next one.
    bool pageSettles(LocalHttpServer& server, const std::string& path, const std::string& title) {
        BrowserStore& store = content->store();
        int requests = -1;
        return runMainLoopUntil(
            [&] {
                auto active = store.activeTab();
                if (!active || active->title != title ||
                    content->windowModel().pageState().isLoading(active->id))
                    return false;
                const int before = std::exchange(requests, server.requestCount(path));
                runMainLoopFor(0.3);
                return before == requests && requests == server.requestCount(path);
            },
            15);
    }
    // Loads the address in the tab and waits until it has become a download.
    void download(const Uuid& tab, const std::string& url, const std::string& filename, bool toTheEnd) {
        content->coordinator().load(*Url::parse(url), tab);
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                auto* entry = item(filename);
                return entry && (!toTheEnd || !entry->isActive());
            },
            15))
            << filename << " among " << listed();
    }
    std::string listed() {
        std::string text;
        for (const auto& entry : downloads().items())
            text += entry.filename + (entry.isActive() ? " (running) " : " ");
        return text;
    }
    // The popover a new download opened, or opened as the menu opens it.
    views::DownloadsPopoverView* shownPopover() {
        runMainLoopFor(0.5);
        if (!content->windowModel().popovers().isDownloadsPopoverPresented())
            window->activate_action("win.show-downloads");
        return dynamic_cast<views::DownloadsPopoverView*>(named("downloads-popover"));
    }
    std::map<std::string, views::SessionDownloadRow*> rows(Gtk::Widget& popover) {
        std::vector<views::SessionDownloadRow*> found;
        collect(popover, found);
        std::map<std::string, views::SessionDownloadRow*> byName;
        for (auto* row : found)
            if (row->get_mapped())
                byName[row->item().filename] = row;
        return byName;
    }
};

// The tests whose stand-in takes the file manager's name on the bus: each runs
// on a session bus of its own, so that neither finds the name held by another
// test's stand-in nor hears the files another test's program shows.
class DownloadsFileManagerWindowTest : public DownloadsWindowTest {
protected:
    static void SetUpTestSuite() { g_get_tmp_dir(); }
    void SetUp() override {
        ranOnItsOwnBus = ranOnPrivateBus();
        if (!ranOnItsOwnBus)
            DownloadsWindowTest::SetUp();
    }
    bool ranOnItsOwnBus = false;
};

TEST_F(DownloadsFileManagerWindowTest, RowsFollowTheirDownloadsInPlaceAndAnswerRealClicks) {
    if (ranOnItsOwnBus)
        return;
    ASSERT_FALSE(HasFatalFailure() || IsSkipped());
    RecordingFileManager fileManager;
    ASSERT_TRUE(fileManager.isOnTheBus()) << "needs a session bus of its own (dbus-run-session)";
    LocalHttpServer server;
    // A name far wider than the popover, and a Java program.
    const std::string longName = std::string(160, 'n') + ".orvanedata";
    serveAttachment(server, "/data", longName, std::string(64, '\0'));
    serveAttachment(server, "/tool", "tool.jar", std::string("PK\x03\x04", 4) + std::string(60, '\0'));
    TrickleDownload endless(server, "/endless", "endless.bin", std::nullopt);
    TrickleDownload trickle(server, "/trickle", "trickle.bin", 1000);
    server.serve("/page", "<html><head><title>Files</title></head><body>files</body></html>");

    BrowserStore& store = content->store();
    // Nothing downloaded yet: a press opens the popover on the empty folder,
    // the button marked; the next press closes it.
    clickOn("space-strip-downloads");
    auto* empty = named("downloads-popover");
    ASSERT_TRUE(empty);
    EXPECT_NE(shownText(*empty).find("No downloads found."), std::string::npos) << shownText(*empty);
    EXPECT_TRUE(named("space-strip-downloads")->has_css_class("selected"));
    clickOn("space-strip-downloads");
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
            return !content->windowModel().popovers().isDownloadsPopoverPresented() && !empty->get_mapped();
        },
        5));

    const BrowserTab tab = store.newTab(*Url::parse(server.url("/page")));
    ASSERT_TRUE(pageSettles(server, "/page", "Files"));
    download(tab.id, server.url("/data"), longName, true);
    download(tab.id, server.url("/tool"), "tool.jar", true);
    download(tab.id, server.url("/endless"), "endless.bin", false);
    download(tab.id, server.url("/trickle"), "trickle.bin", false);
    ASSERT_TRUE(runMainLoopUntil([&] { return item("trickle.bin")->phase.fraction().value_or(0) > 0; }, 10));
    // Without a length the progress is unknown, not a guess.
    EXPECT_FALSE(item("endless.bin")->phase.fraction());

    // A new download opens the popover by itself; loading the next address in
    // the page closes it again. Opened as the menu opens it.
    auto* view = shownPopover();
    ASSERT_TRUE(view);
    auto shown = rows(*view);
    ASSERT_EQ(shown.size(), 4u) << shownText(*view);
    EXPECT_EQ(view->get_width(), views::DownloadsPopoverView::contentWidth)
        << "a long name does not widen it";
    auto* popover = dynamic_cast<Gtk::Popover*>(view->get_ancestor(GTK_TYPE_POPOVER));
    ASSERT_TRUE(popover);
    EXPECT_LE(popover->get_width(), 320);

    // Progress moves the bars of the same rows; the unknown one keeps moving.
    std::vector<Gtk::ProgressBar*> bars;
    collect(*shown["trickle.bin"], bars);
    ASSERT_EQ(bars.size(), 1u);
    const double before = bars[0]->get_fraction();
    std::vector<Gtk::ProgressBar*> unknown;
    collect(*shown["endless.bin"], unknown);
    ASSERT_EQ(unknown.size(), 1u);
    std::vector<guchar> firstDrawing;
    ASSERT_TRUE(runMainLoopUntil([&] { return !(firstDrawing = drawing(*unknown[0])).empty(); }, 5));
    runMainLoopFor(1.0);
    EXPECT_GT(bars[0]->get_fraction(), before);
    // A loaded machine may skip frames: wait, bounded, for the bar to move.
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
            const auto laterDrawing = drawing(*unknown[0]);
            return !laterDrawing.empty() && laterDrawing != firstDrawing;
        },
        5))
        << "the bar of a download of unknown length stands still";
    EXPECT_EQ(rows(*view), shown);

    // A real right-click opens the file menu, which progress leaves open;
    // "Show in Files" shows the file in the file manager.
    click(*shown["tool.jar"], std::nullopt, 3);
    ASSERT_TRUE(runMainLoopUntil([&] { return views::contextMenuOpenWithin(*shown["tool.jar"]); }, 5));
    runMainLoopFor(0.8);
    EXPECT_TRUE(views::contextMenuOpenWithin(*shown["tool.jar"]));
    std::vector<Gtk::Label*> entries;
    collect(*shown["tool.jar"], entries);
    auto entry = std::find_if(entries.begin(), entries.end(),
                              [](Gtk::Label* label) { return label->get_text() == "Show in Files"; });
    ASSERT_NE(entry, entries.end());
    click(**entry);
    ASSERT_TRUE(runMainLoopUntil([&] { return !views::contextMenuOpenWithin(*shown["tool.jar"]); }, 5));
    const std::vector<std::string> jar{item("tool.jar")->destination->absoluteString()};
    EXPECT_TRUE(runMainLoopUntil([&] { return fileManager.shown == jar; }, 5));

    // A click on a finished row: the program is shown in the file manager
    // instead of being opened; the document is not shown there.
    click(*findNamed(*shown["tool.jar"], "download-row-open"));
    EXPECT_TRUE(runMainLoopUntil([&] { return fileManager.shown.size() == 2; }, 5));
    EXPECT_EQ(fileManager.shown.back(), jar.front());
    click(*findNamed(*shown[longName], "download-row-open"));
    runMainLoopFor(0.5);
    EXPECT_EQ(fileManager.shown.size(), 2u);

    // Cancel: the same row says so and loses its button.
    auto* cancel = findNamed(*shown["endless.bin"], "download-cancel");
    ASSERT_TRUE(cancel);
    click(*cancel);
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return item("endless.bin")->phase == DownloadsStore::Item::Phase::cancelled(); }, 5));
    EXPECT_FALSE(cancel->get_visible());
    EXPECT_NE(shownText(*shown["endless.bin"]).find("Cancelled"), std::string::npos);
    EXPECT_EQ(rows(*view), shown);

    // Clear takes the settled rows and leaves the running one where it was.
    auto* clear = named("downloads-clear");
    ASSERT_TRUE(clear);
    click(*clear);
    ASSERT_TRUE(runMainLoopUntil([&] { return downloads().items().size() == 1; }, 5));
    runMainLoopFor(0.2);
    auto left = rows(*view);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left["trickle.bin"], shown["trickle.bin"]);
    EXPECT_FALSE(clear->get_visible());

    // The connection ends before the announced length: the row says the
    // download failed, where WebKit calls it finished.
    trickle.cutOff();
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            return std::holds_alternative<DownloadsStore::Item::Phase::Failed>(
                item("trickle.bin")->phase.value);
        },
        10));
    EXPECT_NE(shownText(*left["trickle.bin"]).find("Failed"), std::string::npos)
        << shownText(*left["trickle.bin"]);

    // Cleared to the last: the folder shows as it is now, not as it was when
    // the popover opened with files still arriving under temporary names.
    click(*clear);
    ASSERT_TRUE(runMainLoopUntil([&] { return downloads().items().empty(); }, 5));
    auto listedFile = [&](const std::string& name) {
        const auto& files = view->recentFiles();
        return std::any_of(files.begin(), files.end(),
                           [&](const DownloadListItem& file) { return file.name == name; });
    };
    EXPECT_TRUE(
        runMainLoopUntil([&] { return listedFile("tool.jar") && !listedFile("trickle.bin.wkdownload"); }, 5));
    EXPECT_NE(shownText(*view).find("tool.jar"), std::string::npos) << shownText(*view);
}

// The popover's text takes the desktop's text size (its large text), as the
// sidebar beside it does: twice the resolution, a taller name and detail.
TEST_F(DownloadsWindowTest, ItsTextGrowsWithTheDesktopsTextSize) {
    ASSERT_FALSE(HasFatalFailure() || IsSkipped());
    ScopedTextResolution resolution(1);
    LocalHttpServer server;
    serveAttachment(server, "/notes", "notes.bin", std::string(64, 'x'));
    const BrowserTab tab = content->store().newTab(*Url::parse("about:blank"));
    download(tab.id, server.url("/notes"), "notes.bin", true);
    ASSERT_FALSE(HasFatalFailure());
    // A new download opens the popover of itself.
    auto* popover = named("downloads-popover", 3);
    if (!popover || !popover->get_mapped()) {
        clickOn("space-strip-downloads");
        popover = named("downloads-popover");
    }
    ASSERT_TRUE(popover);
    auto mappedLabel = [&](const char* style) -> Gtk::Label* {
        std::vector<Gtk::Label*> labels;
        collect(*popover, labels);
        for (auto* label : labels)
            if (label->has_css_class(style) && label->get_mapped() && label->get_height() > 0)
                return label;
        return nullptr;
    };
    Gtk::Label* title = nullptr;
    Gtk::Label* detail = nullptr;
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            return (title = mappedLabel("downloads-row-title")) &&
                   (detail = mappedLabel("downloads-row-detail"));
        },
        5))
        << shownText(*popover);
    runMainLoopFor(0.1);
    const int titleHeight = title->get_height();
    const int detailHeight = detail->get_height();

    resolution.set(2);
    EXPECT_TRUE(runMainLoopUntil(
        [&] { return title->get_height() >= titleHeight + 8 && detail->get_height() >= detailHeight + 8; },
        5))
        << "\"" << title->get_text() << "\" stayed " << title->get_height() << " pixels high, from "
        << titleHeight << "; its detail " << detail->get_height() << ", from " << detailHeight;
}

// An address handed over from outside (`orvane URL`, a link in another
// program) that turns out to be a file: the file is downloaded and the tab
// opened for it goes again.
TEST_F(DownloadsWindowTest, AFileHandedInFromOutsideLeavesNoEmptyTab) {
    ASSERT_FALSE(HasFatalFailure() || IsSkipped());
    BrowserStore& store = content->store();
    LocalHttpServer server;
    server.serve("/page", "<html><head><title>Before</title></head><body>before</body></html>");
    server.route("/report", [](const LocalHttpServer::Request&) {
        LocalHttpServer::Response response;
        response.contentType = "application/pdf";
        response.body = "%PDF-1.4\n";
        response.headers["Content-Disposition"] = "attachment; filename=\"report.pdf\"";
        return response;
    });
    const BrowserTab shownTab = store.newTab(*Url::parse(server.url("/page")));
    ASSERT_TRUE(pageSettles(server, "/page", "Before"));
    const std::size_t tabCount = store.tabs().size();

    app->open(std::vector<Glib::RefPtr<Gio::File>>{Gio::File::create_for_uri(server.url("/report"))});
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            auto* entry = item("report.pdf");
            return entry && !entry->isActive();
        },
        15))
        << listed();
    EXPECT_EQ(item("report.pdf")->phase, DownloadsStore::Item::Phase::completed());
    EXPECT_TRUE(runMainLoopUntil([&] { return store.tabs().size() == tabCount; }, 5))
        << "the tab opened for the file is still there";
    for (const auto& tab : store.tabs())
        EXPECT_TRUE(tab.url) << "an empty tab is left";
    ASSERT_TRUE(store.activeTab());
    EXPECT_EQ(store.activeTab()->id, shownTab.id);
}

// A server whose connection closes before the length it announced: the row
// says the download failed, and the part that came is not left under the
// file's own name, where it would pass for the whole file once the row is
// cleared or the program restarted.
TEST_F(DownloadsWindowTest, ADownloadCutShortLeavesNoHalfFileUnderItsName) {
    ASSERT_FALSE(HasFatalFailure() || IsSkipped());
    EventStreamStandIn server;
    server.answerBody(200, "application/octet-stream", std::string(1000, 'x'), 5000);
    const BrowserTab tab = content->store().newTab(*Url::parse("about:blank"));
    download(tab.id, server.baseURL() + "/files/cut.bin", "cut.bin", true);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(std::holds_alternative<DownloadsStore::Item::Phase::Failed>(item("cut.bin")->phase.value))
        << listed();
    const fs::path folder = fs::path(item("cut.bin")->destination->filePath()).parent_path();
    EXPECT_TRUE(runMainLoopUntil([&] { return !fs::exists(folder / "cut.bin"); }, 5))
        << "the half file is kept";
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored))
        EXPECT_EQ(entry.path().filename().string().rfind("cut", 0), std::string::npos) << entry.path();
}

// By keyboard, Tab goes from a running download's row to its own cancel
// button and then on to the next row: Space there cancels the download the
// user has just read, never the one below it, and leaves the keyboard on
// that row.
TEST_F(DownloadsWindowTest, TabReachesEachRowsOwnCancelButtonAfterIt) {
    ASSERT_FALSE(HasFatalFailure() || IsSkipped());
    LocalHttpServer server;
    TrickleDownload first(server, "/first", "first.bin", 2000);
    TrickleDownload second(server, "/second", "second.bin", 2000);
    const BrowserTab tab = content->store().newTab(*Url::parse("about:blank"));
    download(tab.id, server.url("/first"), "first.bin", false);
    download(tab.id, server.url("/second"), "second.bin", false);
    ASSERT_FALSE(HasFatalFailure());
    auto* view = shownPopover();
    ASSERT_TRUE(view);
    auto shown = rows(*view);
    ASSERT_EQ(shown.size(), 2u) << shownText(*view);
    auto* firstOpen = findNamed(*shown["first.bin"], "download-row-open");
    auto* firstCancel = findNamed(*shown["first.bin"], "download-cancel");
    auto* secondOpen = findNamed(*shown["second.bin"], "download-row-open");
    auto* secondCancel = findNamed(*shown["second.bin"], "download-cancel");
    ASSERT_TRUE(firstOpen && firstCancel && secondOpen && secondCancel);
    auto* root = dynamic_cast<Gtk::Root*>(view->get_root());
    ASSERT_TRUE(root);
    auto focusIs = [&](Gtk::Widget* widget) {
        return runMainLoopUntil([&] { return root->get_focus() == widget; }, 3);
    };
    auto key = [&](const std::string& name) {
        ASSERT_EQ(std::system(("xdotool key " + name + " >/dev/null 2>&1").c_str()), 0);
    };
    // second.bin came last, so its row is on top.
    secondOpen->grab_focus();
    ASSERT_TRUE(focusIs(secondOpen));
    const std::vector<std::pair<std::string, Gtk::Widget*>> steps{
        {"Tab", secondCancel},    {"Tab", firstOpen},          {"Tab", firstCancel},
        {"shift+Tab", firstOpen}, {"shift+Tab", secondCancel}, {"shift+Tab", secondOpen}};
    for (const auto& [name, expected] : steps) {
        key(name);
        EXPECT_TRUE(focusIs(expected)) << "after " << name << " the focus is on "
                                       << (root->get_focus() ? root->get_focus()->get_name() : "nothing");
    }
    key("Tab");
    ASSERT_TRUE(focusIs(secondCancel));
    key("space");
    EXPECT_TRUE(runMainLoopUntil(
        [&] { return item("second.bin")->phase == DownloadsStore::Item::Phase::cancelled(); }, 5));
    EXPECT_TRUE(item("first.bin")->isActive());
    // The button goes; the keyboard stays on its row and Tab goes on from there.
    EXPECT_TRUE(focusIs(secondOpen)) << (root->get_focus() ? root->get_focus()->get_name() : "nothing");
    key("Tab");
    EXPECT_TRUE(focusIs(firstOpen)) << (root->get_focus() ? root->get_focus()->get_name() : "nothing");
}

// A day of downloads outgrows the screen: the popover stays inside the
// window, its rows scroll, and the first download, now at the foot of the
// list, can still be reached and cancelled, as "Show all downloads" can.
TEST_F(DownloadsWindowTest, ManyDownloadsKeepTheFirstRowAndTheFooterWithinReach) {
    ASSERT_FALSE(HasFatalFailure() || IsSkipped());
    LocalHttpServer server;
    TrickleDownload endless(server, "/first", "first.bin", std::nullopt);
    const BrowserTab tab = content->store().newTab(*Url::parse("about:blank"));
    download(tab.id, server.url("/first"), "first.bin", false);
    ASSERT_FALSE(HasFatalFailure());
    for (int number = 1; number <= 30; ++number)
        downloads().recordCompletedSave(Url::fileURL(
            (Paths::downloadsDirectory() / ("saved " + std::to_string(number) + ".txt")).string()));
    // Opened by the user, as one looks for an earlier download.
    auto& popovers = content->windowModel().popovers();
    if (popovers.isDownloadsPopoverPresented())
        popovers.setDownloadsPopoverPresented(false);
    ASSERT_TRUE(runMainLoopUntil([&] { return !named("downloads-popover", 0.1); }, 5));
    clickOn("space-strip-downloads");
    auto* view = dynamic_cast<views::DownloadsPopoverView*>(named("downloads-popover"));
    ASSERT_TRUE(view);
    auto* popover = dynamic_cast<Gtk::Popover*>(view->get_ancestor(GTK_TYPE_POPOVER));
    ASSERT_TRUE(popover);
    ASSERT_TRUE(runMainLoopUntil([&] { return rows(*view).size() == 31; }, 5)) << shownText(*view);
    EXPECT_LE(popover->get_height(), window->get_height());
    // Inside the part of the popover on screen, not cut off below it.
    auto withinPopover = [&](Gtk::Widget& widget) {
        graphene_rect_t bounds{};
        return widget.get_mapped() &&
               gtk_widget_compute_bounds(widget.gobj(), GTK_WIDGET(popover->gobj()), &bounds) &&
               bounds.origin.y >= 0 && bounds.origin.y + bounds.size.height <= popover->get_height();
    };
    auto* showAll = findNamed(*view, "downloads-show-all");
    ASSERT_TRUE(showAll);
    EXPECT_TRUE(withinPopover(*showAll));
    // The keyboard brings the first download's cancel button into view.
    auto* cancel = findNamed(*rows(*view)["first.bin"], "download-cancel");
    ASSERT_TRUE(cancel);
    cancel->grab_focus();
    ASSERT_TRUE(runMainLoopUntil([&] { return withinPopover(*cancel); }, 3));
    runMainLoopFor(0.5); // the scrolling comes to rest
    ASSERT_TRUE(withinPopover(*cancel));
    click(*cancel);
    EXPECT_TRUE(runMainLoopUntil(
        [&] { return item("first.bin")->phase == DownloadsStore::Item::Phase::cancelled(); }, 5));
}

// The menu of a finished file ("Open", "Show in Files") opens from the
// keyboard too, on a row of the folder's files and on a download's row.
TEST_F(DownloadsFileManagerWindowTest, AFinishedFilesMenuOpensFromTheKeyboard) {
    if (ranOnItsOwnBus)
        return;
    ASSERT_FALSE(HasFatalFailure() || IsSkipped());
    RecordingFileManager fileManager;
    ASSERT_TRUE(fileManager.isOnTheBus()) << "needs a session bus of its own (dbus-run-session)";
    const fs::path folder = Paths::downloadsDirectory();
    fs::create_directories(folder);
    writeFile(folder / "earlier.txt", "from before");
    auto key = [&](const std::string& name) {
        ASSERT_EQ(std::system(("xdotool key " + name + " >/dev/null 2>&1").c_str()), 0);
        runMainLoopFor(0.2);
    };
    // The menu opens on its first entry, "Open": down to "Show in Files".
    auto showInFiles = [&](Gtk::Widget& row, const std::string& menuKey) {
        key(menuKey);
        ASSERT_TRUE(runMainLoopUntil([&] { return views::contextMenuOpenWithin(row); }, 5))
            << menuKey << " opened no menu";
        const std::size_t before = fileManager.shown.size();
        key("Down");
        key("Return");
        EXPECT_TRUE(runMainLoopUntil([&] { return fileManager.shown.size() == before + 1; }, 5));
    };

    clickOn("space-strip-downloads");
    auto* listing = named("download-item-row");
    ASSERT_TRUE(listing);
    // Each row is named for a screen reader by its file.
    EXPECT_EQ(views::accessibleLabel(*listing).rfind("earlier.txt, ", 0), 0u)
        << views::accessibleLabel(*listing);
    listing->grab_focus();
    ASSERT_TRUE(runMainLoopUntil([&] { return listing->has_focus(); }, 3));
    showInFiles(*listing, "Menu");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(fileManager.shown.size(), 1u);
    EXPECT_EQ(fileManager.shown.back(), Url::fileURL((folder / "earlier.txt").string()).absoluteString());
    clickOn("space-strip-downloads");

    LocalHttpServer server;
    serveAttachment(server, "/notes", "notes.bin", "notes");
    const BrowserTab tab = content->store().newTab(*Url::parse("about:blank"));
    download(tab.id, server.url("/notes"), "notes.bin", true);
    ASSERT_FALSE(HasFatalFailure());
    auto* view = shownPopover();
    ASSERT_TRUE(view);
    auto shown = rows(*view);
    ASSERT_EQ(shown.size(), 1u) << shownText(*view);
    auto* open = findNamed(*shown["notes.bin"], "download-row-open");
    ASSERT_TRUE(open);
    EXPECT_EQ(views::accessibleLabel(*open), "notes.bin");
    open->grab_focus();
    ASSERT_TRUE(runMainLoopUntil([&] { return open->has_focus(); }, 3));
    showInFiles(*shown["notes.bin"], "shift+F10");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(fileManager.shown.back(), item("notes.bin")->destination->absoluteString());
}

// A download the page starts while the user types in it shows its popover,
// but the keys go on into the page's field: none is lost to the popover,
// where a space would have pressed its focused button. A click on the page
// then closes the popover and reaches the page, and so does leaving the window.
TEST_F(DownloadsWindowTest, ADownloadStartingWhileTheUserTypesLeavesTheKeysInThePage) {
    ASSERT_FALSE(HasFatalFailure() || IsSkipped());
    LocalHttpServer server;
    serveAttachment(server, "/report", "report.txt", "report");
    server.serve("/form", "<html><head><title>Form</title></head><body>"
                          "<textarea id=t style='width:600px;height:300px'></textarea></body></html>");
    const BrowserTab tab = content->store().newTab(*Url::parse(server.url("/form")));
    ASSERT_TRUE(pageSettles(server, "/form", "Form"));
    auto* view = content->coordinator().existingWebView(tab.id);
    ASSERT_TRUE(view);
    auto& page = *Glib::wrap(GTK_WIDGET(view));
    click(page, std::pair{100.0, 100.0});
    ASSERT_EQ(pageValue(view, "document.getElementById('t').focus(); document.activeElement.id"), "t");
    xdotool("type --delay 30 'one two'");
    ASSERT_EQ(pageValue(view, "document.getElementById('t').value"), "one two");

    // The page starts the download; the popover opens while the user types on.
    ASSERT_TRUE(pageValue(view, "const f = document.createElement('iframe'); f.src = '" +
                                    server.url("/report") + "'; document.body.appendChild(f); 'started'"));
    ASSERT_TRUE(runMainLoopUntil([&] { return item("report.txt") && !item("report.txt")->isActive(); }, 15))
        << listed();
    ASSERT_TRUE(
        runMainLoopUntil([&] { return content->windowModel().popovers().isDownloadsPopoverPresented(); }, 5));
    ASSERT_TRUE(named("downloads-popover"));
    runMainLoopFor(0.3);
    ASSERT_EQ(std::system("xdotool type --delay 30 ' three four' >/dev/null 2>&1"), 0);
    EXPECT_TRUE(runMainLoopUntil(
        [&] { return pageValue(view, "document.getElementById('t').value") == "one two three four"; }, 5))
        << "the field holds \"" << pageValue(view, "document.getElementById('t').value").value_or("?")
        << "\"";
    EXPECT_EQ(downloads().items().size(), 1u) << "a key pressed a button of the popover";

    // A click on the page closes the popover and is the page's.
    ASSERT_TRUE(pageValue(view,
                          "window.clicks = 0; document.addEventListener('click', () => ++window.clicks);"
                          "'ready'"));
    click(page, std::pair{700.0, 400.0});
    EXPECT_TRUE(runMainLoopUntil(
        [&] { return !content->windowModel().popovers().isDownloadsPopoverPresented(); }, 5));
    EXPECT_TRUE(runMainLoopUntil([&] { return pageValue(view, "String(window.clicks)") == "1"; }, 5));

    // Another window coming to the front takes such a popover with the focus,
    // where it stayed over that window.
    serveAttachment(server, "/later", "later.txt", "later");
    ASSERT_TRUE(pageValue(view, "const g = document.createElement('iframe'); g.src = '" +
                                    server.url("/later") + "'; document.body.appendChild(g); 'started'"));
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return content->windowModel().popovers().isDownloadsPopoverPresented(); }, 15));
    Gtk::Window other;
    other.set_default_size(300, 200);
    other.present();
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
            return !window->is_active() && !content->windowModel().popovers().isDownloadsPopoverPresented();
        },
        5));
    other.close();
}

// A one-page PDF document, its offsets counted.
std::string onePagePDF() {
    const std::string stream = "BT /F1 36 Tf 72 700 Td (Annual report) Tj ET";
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t index = 0; index < objects.size(); ++index) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(index + 1) + " 0 obj\n" + objects[index] + "\nendobj\n";
    }
    const std::size_t table = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (auto offset : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    return pdf + "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(table) + "\n%%EOF\n";
}

// The save button of the PDF viewer in a tab keeps the document's own name,
// where the viewer named every file it saved "document.pdf".
TEST_F(DownloadsWindowTest, APDFSavedFromItsViewerKeepsItsName) {
    ASSERT_FALSE(HasFatalFailure() || IsSkipped());
    LocalHttpServer server;
    const std::string pdf = onePagePDF();
    server.serve("/files/annual-report.pdf", pdf, "application/pdf");
    const BrowserTab tab = content->store().newTab(*Url::parse(server.url("/files/annual-report.pdf")));
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            auto shown = content->store().activeTab();
            return shown && shown->title == "annual-report.pdf" &&
                   !content->windowModel().pageState().isLoading(tab.id);
        },
        20));
    runMainLoopFor(1.0); // the viewer draws its toolbar
    // The viewer's save button, the last but one at the toolbar's right end.
    auto& page = *Glib::wrap(GTK_WIDGET(content->coordinator().existingWebView(tab.id)));
    click(page, std::pair{page.get_width() - 52.0, 15.0});
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return !downloads().items().empty() && !downloads().items().front().isActive(); }, 15));
    const auto& saved = downloads().items().front();
    EXPECT_EQ(saved.filename, "annual-report.pdf");
    EXPECT_EQ(saved.phase, DownloadsStore::Item::Phase::completed());
    EXPECT_EQ(readFile(saved.destination->filePath()), pdf);
}

} // namespace
