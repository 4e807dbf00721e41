// The assistant panel's composer and edge as the program builds them, through
// real keys and pointer: a tab mentioned with "@", a row of six chips that
// keep their titles and scroll sideways, a pasted picture attached with the
// text read from it and shown large, and the panel's width dragged to its
// limits.

#include "models/ContentViewState.h"
#include "stores/BrowserStore.h"
#include "stores/KivoSidebarModel.h"
#include "stores/OnboardingModel.h"
#include "stores/PageStateModel.h"
#include "support/FirstRun.h"
#include "support/LocalHttpServer.h"
#include "uisupport/ApplicationWindowTest.h"
#include "uisupport/TextResolution.h"
#include "uisupport/WidgetSearch.h"
#include "uisupport/WindowScreenshot.h"
#include "views/assistant/KivoSidebarView.h"

#include <gdk/x11/gdkx.h>
#include <gdkmm/clipboard.h>
#include <gdkmm/contentprovider.h>
#include <gdkmm/texture.h>
#include <giomm/file.h>
#include <glibmm/convert.h>
#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>
#include <pango/pangocairo.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace orvane;
using namespace orvane::testing;

namespace {

// Dark lines of text on a light card, as a screenshot would hold them.
Glib::RefPtr<Gdk::Texture> renderedText(const std::string& text, int width = 900, int height = 160) {
    // The RGB24 format has no transparency, so the card is an opaque picture. The light colour has
    // to be painted over the whole surface before the text, because a new cairo image surface
    // starts out black.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.98, 0.98, 0.96);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.12);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans");
    // An absolute size counts device units, here pixels, so the letters are 30 pixels whatever the
    // font resolution is. A size in points would scale with it.
    pango_font_description_set_absolute_size(font, 30 * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    // The length -1 means the text ends at its nul. No width is set on the layout, so it breaks
    // where the text has a newline and does not wrap: a line longer than the card runs off its
    // right side.
    pango_layout_set_text(layout, text.c_str(), -1);
    cairo_move_to(cr, 40, 50);
    pango_cairo_show_layout(cr, layout);
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    GBytes* png = nullptr;
    {
        std::string data;
        // Cairo hands the PNG over in pieces, through a plain function pointer that cannot capture
        // anything. The string therefore travels as the closure, and each call appends its piece
        // to it.
        cairo_surface_write_to_png_stream(
            surface,
            [](void* closure, const unsigned char* bytes, unsigned int length) {
                static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(bytes), length);
                return CAIRO_STATUS_SUCCESS;
            },
            &data);
        // g_bytes_new copies the data, so the string may go at the end of this block while the
        // bytes live on for the texture.
        png = g_bytes_new(data.data(), data.size());
    }
    cairo_surface_destroy(surface);
    GdkTexture* texture = gdk_texture_new_from_bytes(png, nullptr);
    g_bytes_unref(png);
    // The new texture comes with one reference, which Glib::wrap takes over. That is why it is not
    // released here as the surface and the bytes are.
    return Glib::wrap(texture);
}

// Searches depth first and starts with the root itself, so the result is the first matching label
// in child order, or null when there is none. Called on one chip at a time, it yields at most that
// chip's title.
Gtk::Label* findLabel(Gtk::Widget& root, const char* cssClass) {
    if (auto* label = dynamic_cast<Gtk::Label*>(&root); label && label->has_css_class(cssClass))
        return label;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = findLabel(*child, cssClass))
            return found;
    return nullptr;
}

// Writes a picture only when ORVANE_SCREENSHOT_DIR names a folder, and otherwise does nothing. No
// test's result depends on it.
void keepScreenshot(Gtk::Widget& window, const std::string& name) {
    if (const char* folder = std::getenv("ORVANE_SCREENSHOT_DIR"))
        if (auto shot = screenshot(window))
            shot->save_to_png(std::string(folder) + "/" + name);
}

// Each test calls openPanel first and then checks HasFatalFailure and IsSkipped itself, because a
// failed ASSERT in a helper returns from that helper alone and the test body would run on. The
// tests then act through real keys and pointer, and compare what the widgets show with what the
// sidebar's model holds.
class KivoSidebarComposerWindowTest : public ApplicationWindowTest {
protected:
    // A window past its first run, the panel opened with its shortcut.
    void openPanel() {
        openWindow(1300, 820);
        // Opening the window can fail or skip the test, and neither one stops this function.
        // Without the check, the lines below would go on to use a window that did not open.
        if (HasFatalFailure() || IsSkipped())
            return;
        walkFirstRun(content->windowModel());
        // The window's keys are the browser's once the first run has made way;
        // the tour's end opens no page of its own.
        BrowserStore& store = content->store();
        OnboardingModel& onboarding = content->windowModel().onboarding();
        // A store without an active tab counts as ready, since there is then no page load to wait
        // for. With a tab, its load must be over too, so that the shortcut below is not sent in
        // the middle of it.
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                return !onboarding.isInitialOnboardingBlockingBrowsing() &&
                       (!store.activeTab() ||
                        !content->windowModel().pageState().isLoading(store.activeTab()->id));
            },
            20));
        ASSERT_TRUE(named("sidebar"));
        xdotool("key ctrl+e");
        // Looked up once and kept in the fixture, where the tests use it for clicks, focus and
        // height.
        field = named("agent-input-field");
        ASSERT_TRUE(field) << "Ctrl+E did not open the panel";
        ASSERT_TRUE(runMainLoopUntil([&] { return field->has_focus(); }, 5)) << "the prompt takes the focus";
    }
    // Opens a page in a new tab and waits until that tab is active, has stopped loading and bears
    // the expected title. The title is part of the condition so that later menus and chips can
    // rely on it. The returned tab is a copy taken before the load, so callers use its id and not
    // its title. Failures are EXPECTs because ASSERT cannot be used in a function that returns a
    // value.
    BrowserTab show(const std::string& url, const std::string& title) {
        BrowserStore& store = content->store();
        const BrowserTab tab = store.newTab(*Url::parse(url));
        EXPECT_TRUE(runMainLoopUntil(
            [&] {
                auto active = store.activeTab();
                return active && active->id == tab.id &&
                       !content->windowModel().pageState().isLoading(active->id) && active->title == title;
            },
            20));
        return tab;
    }
    KivoSidebarModel& kivoSidebar() { return content->windowModel().kivoSidebar(); }
    std::string shownPrompt() {
        auto* view = dynamic_cast<Gtk::TextView*>(named("agent-input-field"));
        return view ? view->get_buffer()->get_text().raw() : std::string("(no field)");
    }

    // Null until openPanel has found the prompt field.
    Gtk::Widget* field = nullptr;
};

TEST_F(KivoSidebarComposerWindowTest, ATabIsMentionedWithAtAndTheArrowKeys) {
    LocalHttpServer pages;
    // The titles matter twice: show() waits for exactly these, and both contain an "a", so the
    // query typed below keeps both rows in the menu.
    pages.serve("/harbour", "<html><head><title>Harbour timetable</title></head><body>Ferries</body></html>");
    pages.serve("/cafe", "<html><head><title>Cafe menu</title></head><body>Soup</body></html>");
    openPanel();
    if (HasFatalFailure() || IsSkipped())
        return;
    const BrowserTab harbour = show(pages.url("/harbour"), "Harbour timetable");
    const BrowserTab cafe = show(pages.url("/cafe"), "Cafe menu");
    click(*named("agent-input-field"));
    // Keys typed before the field has the focus go to the page.
    ASSERT_TRUE(runMainLoopUntil([&] { return field->has_focus(); }, 5)) << "a click focuses the prompt";

    // "@" opens the menu on the Space's tabs, newest first; typing narrows it.
    xdotool("type --delay 30 'Compare @'");
    ASSERT_TRUE(named("agent-mention-menu")) << kivoSidebar().uiTestingAgentState();
    EXPECT_TRUE(named("agent-mention-upload-file")) << "nothing typed yet: the upload row";
    xdotool("type --delay 30 'a'");
    // The rows were there before the query: the query must have arrived first.
    ASSERT_TRUE(runMainLoopUntil([&] { return kivoSidebar().prompt() == "Compare @a"; }, 5))
        << kivoSidebar().prompt();
    // Rows are named after the tab's id, which is why the ids returned by show() were kept. Two
    // rows are needed for Down to have somewhere to go.
    auto* cafeRow = named("agent-mention-tab-" + cafe.id.string());
    auto* harbourRow = named("agent-mention-tab-" + harbour.id.string());
    ASSERT_TRUE(cafeRow && harbourRow) << kivoSidebar().uiTestingAgentState();
    EXPECT_TRUE(runMainLoopUntil([&] { return !named("agent-mention-upload-file", 0); }, 5))
        << "a query leaves the upload row out";
    // Down moves the selection, Return takes it: the row, not the prompt.
    const int before = kivoSidebar().selectedMentionIndex();
    xdotool("key Down");
    EXPECT_TRUE(runMainLoopUntil([&] { return kivoSidebar().selectedMentionIndex() == before + 1; }, 5))
        << kivoSidebar().selectedMentionIndex();
    // The options are copied and the chosen id noted before Return, because Return closes the
    // menu. The id is later looked for among the chips, which shows that the row taken was the
    // selected one.
    const auto options = kivoSidebar().mentionOptions();
    ASSERT_GT(options.size(), std::size_t(before + 1));
    const std::string chosen = options[before + 1].id;
    xdotool("key Return");

    ASSERT_TRUE(runMainLoopUntil([&] { return !kivoSidebar().isMentionMenuPresented(); }, 5));
    EXPECT_TRUE(kivoSidebar().messages().empty()) << "Return chose the row and sent nothing";
    // The "@" goes together with its query, while the space before it stays: "Compare @a" becomes
    // "Compare ". Typing "them" next therefore gives "Compare them" without another space.
    EXPECT_EQ(shownPrompt(), "Compare ") << "the typed mention left the prompt";
    bool chipShown = false;
    for (const auto& chip : kivoSidebar().contextChips())
        chipShown = chipShown || chip.id == chosen;
    EXPECT_TRUE(chipShown) << kivoSidebar().uiTestingAgentState();
    // Typing goes on where the mention was.
    xdotool("type --delay 30 'them'");
    EXPECT_TRUE(runMainLoopUntil([&] { return shownPrompt() == "Compare them"; }, 5)) << shownPrompt();
    EXPECT_EQ(kivoSidebar().prompt(), "Compare them");
}

// The panel's text takes the desktop's text size (its large text), as the
// sidebar and the page beside it do: twice the resolution, a taller empty
// state and prompt field.
TEST_F(KivoSidebarComposerWindowTest, ItsTextGrowsWithTheDesktopsTextSize) {
    // Set before the panel opens, so the first heights are measured at a known resolution and not
    // at the one the desktop happens to have.
    ScopedTextResolution resolution(1);
    openPanel();
    if (HasFatalFailure() || IsSkipped())
        return;
    auto& panel = *named("agent-sidebar");
    Gtk::Label* title = nullptr;
    // The label is searched for anew at each try, and has to be on screen as well as present
    // before its height is taken as the starting point.
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            title = findLabel(panel, "kivo-empty-title");
            return title && title->get_mapped();
        },
        5));
    const int titleHeight = naturalHeight(*title);
    const int fieldHeight = naturalHeight(*field);
    ASSERT_GT(titleHeight, 0);

    resolution.set(2);
    // The panel stays open, so the widgets already built have to follow the change. The margin of
    // 10 pixels keeps rounding from passing as growth: a title 20 pixels high must reach at least
    // 30, where doubling would bring it to about 40.
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
            return naturalHeight(*title) >= titleHeight + 10 && naturalHeight(*field) >= fieldHeight + 10;
        },
        5))
        << "\"" << title->get_text() << "\" stayed " << naturalHeight(*title) << " pixels high, from "
        << titleHeight << "; the prompt field " << naturalHeight(*field) << ", from " << fieldHeight;
}

TEST_F(KivoSidebarComposerWindowTest, SixChipsKeepTheirTitlesAndTheRowScrollsSideways) {
    LocalHttpServer pages;
    // Four short titles and one that cannot fit a chip, served as /0 to /4. The long one comes
    // last, so it is also the last chip checked against the limit.
    const std::vector<std::string> titles{"Harbour timetable", "Cafe menu", "Ferry fares", "Tide tables",
                                          "A page title far longer than any chip is wide"};
    for (std::size_t i = 0; i < titles.size(); ++i)
        pages.serve("/" + std::to_string(i), "<html><head><title>" + titles[i] + "</title></head></html>");
    openPanel();
    if (HasFatalFailure() || IsSkipped())
        return;
    std::vector<Uuid> tabs;
    for (std::size_t i = 0; i < titles.size(); ++i)
        tabs.push_back(show(pages.url("/" + std::to_string(i)), titles[i]).id);
    // The mentions are added after all the pages have loaded, so the titles are known by then. The
    // page opened last is the current page and is mentioned as well, so it counts twice: 1 + 5 = 6
    // chips.
    for (const auto& tab : tabs)
        kivoSidebar().addMention(AISidebarContextMention::tab(tab));
    ASSERT_EQ(kivoSidebar().contextChips().size(), 6u) << "the current page and five tabs";
    // Gives the new chips time to be laid out, since the widths read below are those the layout
    // gave them.
    runMainLoopFor(0.3);

    // Wider than the panel now, so looked up whether on screen or not.
    auto* row = findNamed(*content, "agent-context-chips");
    ASSERT_TRUE(row && row->get_mapped());
    std::vector<Gtk::Label*> chipTitles;
    for (auto* chip = row->get_first_child(); chip; chip = chip->get_next_sibling())
        if (auto* label = findLabel(*chip, "kivo-chip-title"))
            chipTitles.push_back(label);
    ASSERT_EQ(chipTitles.size(), 6u);
    // Each title as wide as it needs, up to the chip's limit of 130.
    for (auto* label : chipTitles) {
        // The height of -1 asks for the width without any limit on height, and the two baselines
        // are not needed. A title that needs 90 pixels must have got 90, and one that needs 300
        // must have got 130. A row that squeezed its chips to fit the panel would give less and
        // fail.
        int minimum = 0, natural = 0, unused = 0;
        label->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, unused, unused);
        EXPECT_EQ(label->get_width(), std::min(natural, 130)) << label->get_text().raw();
    }
    // The loop above would also pass if no title reached the limit, so this makes sure that one
    // did.
    EXPECT_EQ(chipTitles.back()->get_width(), 130) << "the long title stops at the limit";
    keepScreenshot(*window, "kivo-six-chips.png");

    // More chips than room: the row scrolls sideways under the wheel.
    auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(row->get_ancestor(GTK_TYPE_SCROLLED_WINDOW));
    ASSERT_TRUE(scroller);
    auto adjustment = scroller->get_hadjustment();
    // The row must overflow by more than 100 pixels, so that the scrolling below has a real
    // distance to cover.
    ASSERT_GT(adjustment->get_upper(), adjustment->get_page_size() + 100);
    EXPECT_EQ(adjustment->get_value(), 0);
    const auto [x, y] = onScreen(*scroller, scroller->get_width() / 2.0, scroller->get_height() / 2.0);
    // Button 5 is one wheel step down, so an ordinary vertical wheel has to move the row sideways.
    // The furthest value is the upper bound less the page size: with 900 and 340 the end is 560,
    // and 559 is near enough.
    xdotool("mousemove --window " + std::to_string(xid) + " " + std::to_string(x) + " " + std::to_string(y) +
            " click --repeat 12 --delay 40 5");
    EXPECT_TRUE(runMainLoopUntil(
        [&] { return adjustment->get_value() >= adjustment->get_upper() - adjustment->get_page_size() - 1; },
        5))
        << adjustment->get_value() << " of " << adjustment->get_upper() - adjustment->get_page_size();
    keepScreenshot(*window, "kivo-six-chips-scrolled.png");
}

// Text of several lines pasted at once: the field grows to show it from its
// first line, and past four lines scrolls with the caret's line in view.
TEST_F(KivoSidebarComposerWindowTest, PastedLinesShowFromTheFirstWhileTheyFit) {
    openPanel();
    if (HasFatalFailure() || IsSkipped())
        return;
    auto* view = dynamic_cast<Gtk::TextView*>(field);
    ASSERT_TRUE(view);
    auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(view->get_ancestor(GTK_TYPE_SCROLLED_WINDOW));
    ASSERT_TRUE(scroller);
    // The height of the empty field, taken before any text is pasted. Growth and shrinking are
    // both judged against it.
    const int oneLine = scroller->get_height();
    auto adjustment = scroller->get_vadjustment();
    // The first text has four lines, counting its empty one, and should fit without scrolling. The
    // second has six and should not.
    struct Case {
        const char* text;
        bool scrolls;
    };
    for (const Case& pasted :
         {Case{"Harbour lights\n\nopen at nine\non weekdays", false},
          Case{"Ferry one\nFerry two\nFerry three\nFerry four\nFerry five\nFerry six", true}}) {
        SCOPED_TRACE(pasted.text);
        // Emptying the prompt is not enough: the field must also have shrunk back to one line.
        // Otherwise the second paste would meet the growth check below with the height left by the
        // first.
        kivoSidebar().setPrompt("");
        ASSERT_TRUE(
            runMainLoopUntil([&] { return shownPrompt().empty() && scroller->get_height() == oneLine; }, 5));
        window->get_clipboard()->set_text(pasted.text);
        click(*field);
        xdotool("key ctrl+v");
        ASSERT_TRUE(runMainLoopUntil([&] { return kivoSidebar().prompt() == pasted.text; }, 5));
        // A loaded machine may take a few frames more to grow it.
        EXPECT_TRUE(runMainLoopUntil([&] { return scroller->get_height() > oneLine * 2; }, 5))
            << "the field grew to " << scroller->get_height();
        // The check above passes as soon as the field is higher than two lines, which may be
        // before it has its final height. The positions below are read once growing and scrolling
        // have had time to settle.
        runMainLoopFor(0.5);
        Gdk::Rectangle caret;
        // After a paste the caret stands at the end of the text. Its place comes in buffer
        // coordinates, which ignore scrolling, so it is converted to widget coordinates: margins
        // aside, a caret at 100 in a field scrolled by 40 is shown at 60.
        view->get_iter_location(view->get_buffer()->get_insert()->get_iter(), caret);
        int top = 0, unused = 0;
        view->buffer_to_window_coords(Gtk::TextWindowType::WIDGET, caret.get_x(), caret.get_y(), unused, top);
        EXPECT_GE(top, 0) << "the caret's line is in view";
        EXPECT_LE(top + caret.get_height(), view->get_height());
        const double value = adjustment->get_value();
        EXPECT_EQ(adjustment->get_page_size(), view->get_height()) << "it scrolls by the height it shows";
        // Value plus page size is the lowest point shown. Past the upper bound there would be
        // blank space under the last line; the half pixel allows for rounding.
        EXPECT_LE(value + adjustment->get_page_size(), adjustment->get_upper() + 0.5)
            << "nothing below the text";
        if (pasted.scrolls)
            EXPECT_GT(value, 0) << "six lines scroll";
        else
            EXPECT_EQ(value, 0) << "four lines show from the first";
    }
}

// A question typed, then a picture pasted: while the picture is being read
// the question cannot be sent without it, and once it is attached it can.
TEST_F(KivoSidebarComposerWindowTest, AQuestionWaitsForThePictureBeingPasted) {
    openPanel();
    if (HasFatalFailure() || IsSkipped())
        return;
    click(*field);
    xdotool("type --delay 20 'What does it say'");
    ASSERT_TRUE(runMainLoopUntil([&] { return kivoSidebar().prompt() == "What does it say"; }, 5));
    Gtk::Widget* send = named("agent-send-button");
    ASSERT_TRUE(send);
    // The question alone can be sent, so if the button is refused later, the picture being read is
    // the cause.
    EXPECT_TRUE(send->get_sensitive());
    // A large screenshot, which takes a while to read.
    std::string lines;
    // Forty lines make the reading last long enough for the state in between to be seen.
    for (int line = 0; line < 40; ++line)
        lines += "Harbour lights open at nine on weekdays and at ten on Sundays.\n";
    window->get_clipboard()->set_texture(renderedText(lines, 2400, 2000));
    xdotool("key ctrl+v");
    bool sendableWhileRead = false;
    // Waits for the paste to begin, or to be done already. Without this step the next wait could
    // end at once, because the pending count is also 0 before the paste has arrived.
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            // Sampled at each turn of the wait and kept once true, so a button that was enabled
            // for just a moment during the reading still fails the test.
            sendableWhileRead =
                sendableWhileRead || (kivoSidebar().pendingAttachmentCount() > 0 && send->get_sensitive());
            return kivoSidebar().pendingAttachmentCount() > 0 || !kivoSidebar().mentionedContext().empty();
        },
        30));
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            sendableWhileRead =
                sendableWhileRead || (kivoSidebar().pendingAttachmentCount() > 0 && send->get_sensitive());
            return kivoSidebar().pendingAttachmentCount() == 0;
        },
        30));
    EXPECT_FALSE(sendableWhileRead) << "the send button took a question without its picture";
    ASSERT_EQ(kivoSidebar().mentionedContext().size(), 1u) << kivoSidebar().uiTestingAgentState();
    EXPECT_TRUE(send->get_sensitive());
}

TEST_F(KivoSidebarComposerWindowTest, APastedPictureIsAttachedWithItsTextAndShownLarge) {
    openPanel();
    if (HasFatalFailure() || IsSkipped())
        return;
    window->get_clipboard()->set_texture(renderedText("Harbour lights open at nine"));
    click(*field);
    xdotool("key ctrl+v");

    // Gives the first mention that is a file, or null while there is none. The checks call it anew
    // each time, since the list of mentions changes as pictures are read.
    auto attached = [&]() -> const AISidebarFileContext* {
        for (const auto& mention : kivoSidebar().mentionedContext())
            if (const auto* file = mention.fileContext())
                return file;
        return nullptr;
    };
    ASSERT_TRUE(runMainLoopUntil([&] { return attached() != nullptr; }, 30))
        << kivoSidebar().uiTestingAgentState();
    EXPECT_EQ(attached()->name, "Pasted Image");
    // The attachment's text is a fixed heading line followed by the words read from the picture,
    // so this compares the recognised text letter for letter.
    EXPECT_EQ(attached()->text, "Uploaded image OCR text:\nHarbour lights open at nine");
    EXPECT_TRUE(attached()->previewImageData) << "a thumbnail for its chip";
    EXPECT_EQ(shownPrompt(), "") << "an image pasted inserts no text";

    // An image file copied in a file manager comes as a URI list: the picture, not its address.
    const auto picture = env.tmp() / "harbour notice.png";
    // The file is used twice: here as a copied file, and at the end as one chosen in the file
    // chooser. The space in its name becomes %20 in the URI, so the address has to be decoded
    // before the file can be found.
    renderedText("Ferries leave from pier four")->save_to_png(picture.string());
    const std::string uris = Glib::filename_to_uri(picture.string()) + "\r\n";
    // The clipboard offers the URI list and no image type, so the picture can only come from
    // reading the file it points to.
    window->get_clipboard()->set_content(
        Gdk::ContentProvider::create("text/uri-list", Glib::Bytes::create(uris.data(), uris.size())));
    xdotool("key ctrl+v");
    ASSERT_TRUE(runMainLoopUntil([&] { return kivoSidebar().mentionedContext().size() == 2; }, 30))
        << kivoSidebar().uiTestingAgentState();
    const auto* copied = kivoSidebar().mentionedContext().back().fileContext();
    ASSERT_TRUE(copied);
    // A copied file gets the same name as a pasted picture, not "harbour notice.png".
    EXPECT_EQ(copied->name, "Pasted Image");
    EXPECT_EQ(copied->text, "Uploaded image OCR text:\nFerries leave from pier four");
    EXPECT_EQ(shownPrompt(), "") << "the file's address is not pasted";

    // Its chip opens the picture large; Escape closes it.
    Gtk::Widget* chip = named("agent-attachment-preview");
    ASSERT_TRUE(chip);
    keepScreenshot(*window, "kivo-image-chip.png");
    click(*chip);
    Gtk::Widget* sheet = named("agent-image-preview-dialog");
    ASSERT_TRUE(sheet) << "the preview window";
    auto* preview = dynamic_cast<Gtk::Window*>(sheet);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->get_title().raw(), "Pasted Image");
    EXPECT_EQ(preview->get_width(), 720);
    EXPECT_EQ(preview->get_height(), 560);
    keepScreenshot(*preview, "kivo-image-preview.png");
    // The preview is a window of its own with its own X id, so Escape has to be sent there and not
    // to the main window. With --sync, xdotool waits until that window has the focus before it
    // presses the key.
    const auto sheetXid = gdk_x11_surface_get_xid(preview->get_surface()->gobj());
    ASSERT_EQ(std::system(("xdotool windowfocus --sync " + std::to_string(sheetXid) + " key Escape").c_str()),
              0);
    // Closing has two sides: the model must forget the picture it presents, and the window must
    // leave the screen.
    EXPECT_TRUE(runMainLoopUntil([&] { return !kivoSidebar().presentedImagePreview(); }, 5));
    EXPECT_TRUE(runMainLoopUntil([&] { return !preview->get_mapped(); }, 5));

    // A pipe chosen in the file chooser is refused, and the composer says why
    // until the next attachment.
    const auto pipe = env.tmp() / "events";
    // Nothing writes to this pipe, and opening such a pipe for reading normally blocks until a
    // writer comes. The refusal therefore has to come from the kind of file, before any attempt to
    // read it.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Looked up whether shown or not, because the label exists from the start and is unmapped
    // until there is something to say.
    auto* notice = dynamic_cast<Gtk::Label*>(findNamed(*window, "agent-attachment-notice"));
    ASSERT_TRUE(notice);
    EXPECT_FALSE(notice->get_mapped());
    kivoSidebar().handleFileImport(pipe);
    ASSERT_TRUE(runMainLoopUntil([&] { return notice->get_mapped(); }, 10));
    EXPECT_EQ(notice->get_text().raw(),
              "“events” can’t be attached: only files can, not folders, devices or pipes.");
    keepScreenshot(*window, "kivo-attachment-refused.png");
    kivoSidebar().handleFileImport(picture);
    EXPECT_TRUE(runMainLoopUntil([&] { return !notice->get_mapped(); }, 10));
    // Two pasted pictures and this one make three, which also shows that the refused pipe added
    // nothing.
    EXPECT_TRUE(runMainLoopUntil([&] { return kivoSidebar().mentionedContext().size() == 3; }, 30))
        << "the picture chosen after the pipe is attached";
}

TEST_F(KivoSidebarComposerWindowTest, ThePanelsEdgeDragsItsWidthBetweenItsLimits) {
    openPanel();
    if (HasFatalFailure() || IsSkipped())
        return;
    Gtk::Widget* panel = named("agent-sidebar");
    Gtk::Widget* handle = named("agent-sidebar-resize-handle");
    ASSERT_TRUE(panel && handle);
    runMainLoopFor(0.3);
    // The strip straddles the panel's leading edge.
    auto edgeOf = [&](Gtk::Widget& widget) {
        graphene_rect_t bounds;
        EXPECT_TRUE(gtk_widget_compute_bounds(widget.gobj(), GTK_WIDGET(content->gobj()), &bounds));
        return bounds;
    };
    const auto strip = edgeOf(*handle);
    EXPECT_EQ(strip.size.width, 12);
    // The strip is 12 pixels wide, so its middle, 6 pixels in, should lie on the panel's edge,
    // give or take one pixel.
    EXPECT_NEAR(strip.origin.x + 6, edgeOf(*panel).origin.x, 1);

    // Presses on the middle of the strip, moves by dx in two steps and lets go. The second step is
    // the remainder after the first, so an odd distance is still covered in full. The position is
    // worked out anew for each drag, because the strip moves with the panel.
    auto drag = [&](int dx) {
        auto* native = handle->get_native();
        graphene_point_t middle{6, float(handle->get_height()) / 2}, at{};
        ASSERT_TRUE(gtk_widget_compute_point(handle->gobj(), GTK_WIDGET(native->gobj()), &middle, &at));
        // The widget's position is relative to its native widget, while xdotool wants it relative
        // to the X window. The surface transform is the offset between the two, such as the room a
        // window keeps for its shadow.
        double sx = 0, sy = 0;
        native->get_surface_transform(sx, sy);
        const int x = int(at.x + sx), y = int(at.y + sy);
        // The "--" lets a negative distance through as a number and not as an option. With --sync
        // each move has taken place before the next step follows.
        xdotool("mousemove --window " + std::to_string(xid) + " " + std::to_string(x) + " " +
                std::to_string(y) + " mousedown 1 mousemove_relative --sync -- " + std::to_string(dx / 2) +
                " 0 mousemove_relative --sync -- " + std::to_string(dx - dx / 2) + " 0 mouseup 1");
        runMainLoopFor(0.3);
    };
    // Far to the left: as wide as it goes, and the window keeps that width.
    drag(-700);
    EXPECT_EQ(content->state().aiSidebarWidth, ContentViewState::maximumAISidebarWidth);
    EXPECT_TRUE(runMainLoopUntil([&] { return panel->get_allocated_width() == 720; }, 5))
        << panel->get_allocated_width();
    // Far to the right: as narrow as it goes.
    drag(900);
    EXPECT_EQ(content->state().aiSidebarWidth, ContentViewState::minimumAISidebarWidth);
    EXPECT_TRUE(runMainLoopUntil([&] { return panel->get_allocated_width() == 360; }, 5))
        << panel->get_allocated_width();
    EXPECT_NEAR(edgeOf(*handle).origin.x + 6, edgeOf(*panel).origin.x, 1) << "the strip follows the edge";

    // The pointer rests on the strip: the resize cursor, until Ctrl+E closes the panel under it.
    const auto [x, y] = onScreen(*handle, 6, handle->get_height() / 2.0);
    // Two moves, 2 pixels apart and both within the strip, so the pointer really moves even if the
    // last drag left it on this spot, and the cursor is set afresh.
    xdotool("mousemove --window " + std::to_string(xid) + " " + std::to_string(x - 2) + " " +
            std::to_string(y) + " mousemove --window " + std::to_string(xid) + " " + std::to_string(x) + " " +
            std::to_string(y));
    EXPECT_TRUE(runMainLoopUntil([&] { return pointerCursorName() == "col-resize"; }, 2))
        << pointerCursorName();
    xdotool("key ctrl+e");
    ASSERT_TRUE(runMainLoopUntil([&] { return !panel->get_mapped(); }, 5));
    // The pointer has not moved since, so the cursor has to change because the strip under it is
    // gone.
    EXPECT_TRUE(runMainLoopUntil([&] { return pointerCursorName() != "col-resize"; }, 2))
        << pointerCursorName();
}

// The file chooser's filter, asked as the chooser asks it of each file.
TEST(KivoSidebarAttachmentFilter, OffersTextOfEveryKindSourceFilesAndImages) {
    TestEnvironment env;
    const std::filesystem::path folder = env.tmp();
    std::filesystem::create_directories(folder);
    // A real picture, written before the loop. Its row in the table has empty contents, which
    // tells the loop to leave the file as it is.
    renderedText("x")->save_to_png((folder / "photo.png").string());
    // The name and contents of each file, and whether the chooser should offer it. The binary
    // contents are given with their length, because a string made from the literal alone would end
    // at its first zero byte.
    const struct {
        const char* name;
        std::string contents;
        bool offered;
    } files[] = {
        {"notes.txt", "Plain notes\n", true},
        {"README.md", "# Title\n", true},
        {"main.c", "int main(void) { return 0; }\n", true},
        {"widget.cpp", "#include <cstdio>\n", true},
        {"tool.py", "print('hi')\n", true},
        {"build.sh", "#!/bin/sh\necho hi\n", true},
        {"app.js", "console.log(1);\n", true},
        {"lib.rs", "fn main() {}\n", true},
        {"Main.java", "class Main {}\n", true},
        {"config.yaml", "key: value\n", true},
        {"layout.xml", "<?xml version=\"1.0\"?><a/>\n", true},
        {"query.sql", "select 1;\n", true},
        {"app.ts", "const a: number = 1;\n", true},
        {"Makefile", "all:\n\ttrue\n", true},
        {"data.json", "{\"a\": 1}\n", true},
        {"notebook.ipynb", "{\"cells\": [], \"nbformat\": 4}\n", true},
        {"photo.png", "", true},
        {"archive.zip", std::string("PK\x03\x04\x14\0\0\0\0\0", 10), false},
        {"song.mp3", std::string("ID3\x04\0\0\0\0\0\0", 10), false},
    };
    auto filter = views::KivoSidebarView::attachmentFilter();
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const auto path = folder / file.name;
        if (!file.contents.empty())
            writeFile(path, file.contents);
        // The filter judges a file by its info, as it does in the chooser, so the file must exist
        // on disk with contents that fit its name: the content type can depend on both.
        auto info = Gio::File::create_for_path(path.string())->query_info("standard::*");
        // An EXPECT, so one wrong answer does not hide the rest. The content type is printed
        // because it explains most mismatches.
        EXPECT_EQ(gtk_filter_match(GTK_FILTER(filter->gobj()), info->gobj()), file.offered)
            << info->get_content_type().raw();
    }
}

} // namespace
