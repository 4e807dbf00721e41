/*
 * Lets the user pick a browser and brings its bookmarks in through BookmarkImportModel. The
 * constructor fixes the list of browsers and builds the card; after that selectedSource_,
 * isImporting_ and errorMessage_ hold the state, and refreshImportButton and setErrorMessage put
 * it on screen. An import starts from the button or from a folder chosen by hand, and both ways go
 * through runImport, whose callback may come after this screen is gone. offered_ and options_ run
 * in parallel, so one index serves both. Success moves the onboarding on, while failure opens an
 * alert that can lead to the folder chooser.
 */
#include "views/onboarding/ImportOnboardingStep.h"

#include "platform/Localization.h"
#include "services/import/BrowserImportService.h"
#include "stores/BookmarkImportModel.h"
#include "stores/OnboardingModel.h"
#include "views/onboarding/BrowserApplicationIcon.h"
#include "views/onboarding/OnboardingImportPreview.h"
#include "views/onboarding/OnboardingSurface.h"
#include "views/ui/Accessibility.h"
#include "views/ui/ButtonTreatment.h"
#include "views/ui/Spinner.h"
#include "views/ui/SymbolImage.h"

#include <giomm/file.h>
#include <glib.h>
#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/label.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/root.h>
#include <gtkmm/window.h>

#include <algorithm>

namespace orvane::views {
namespace {

// 0.9 seconds, in the unit of g_get_monotonic_time. A successful import keeps its busy look at
// least this long, so a quick one does not just flicker.
constexpr gint64 minimumBusyMicroseconds = 900'000;

std::string displayName(BrowserImportSource source) {
    return BrowserImportSources::name(source);
}

// Null while the widget is in no window: get_root then gives null, and the cast passes null
// through. Callers have to check before they use it.
Gtk::Window* windowOf(Gtk::Widget& widget) {
    return dynamic_cast<Gtk::Window*>(widget.get_root());
}

// "Chrome", "Chrome or Firefox", "Chrome, Chromium, or Firefox".
std::string listOfNames(const std::vector<std::string>& names) {
    if (names.empty())
        return {};
    if (names.size() == 1)
        return names.front();
    if (names.size() == 2)
        return tr("{first} or {second}", {{"first", names[0]}, {"second", names[1]}});
    // For three names A, B and C the loop runs once and makes "A, B", then the last line makes "A,
    // B, or C". Each joint is a translated pattern of its own, so a language can set its own
    // separators and order.
    std::string leading = names.front();
    for (std::size_t i = 1; i + 1 < names.size(); ++i)
        leading = tr("{list}, {name}", {{"list", leading}, {"name", names[i]}});
    return tr("{list}, or {last}", {{"list", leading}, {"last", names.back()}});
}

// Told once the import has moved the onboarding on, over the window.
void tellLeftOut(Gtk::Window* window, std::size_t added, std::size_t leftOut) {
    // No widget or member owns this dialog, because the screen that started the import may be gone
    // before the user answers. It has to delete itself once answered.
    auto* alert = new Gtk::MessageDialog(tr("Some Bookmarks Were Left Out"), false, Gtk::MessageType::INFO,
                                         Gtk::ButtonsType::OK, true);
    alert->set_name("import-left-out-alert");
    alert->set_secondary_text(
        tr("Imported {count} bookmarks. {leftOut} more lie inside more than {levels} nested folders and were "
           "left out.",
           {{"count", std::to_string(added)},
            {"leftOut", std::to_string(leftOut)},
            {"levels", std::to_string(BrowserImportReading::maximumNesting)}}));
    if (window)
        alert->set_transient_for(*window);
    alert->signal_response().connect([alert](int) {
        alert->hide();
        // Deleting the dialog inside its own response signal would destroy the object that is
        // still emitting, so the deletion waits for the main loop.
        Glib::signal_idle().connect_once([alert] { delete alert; });
    });
    alert->present();
}

} // namespace

// The order of the steps matters: the offered browsers and the selection come first, since the
// header, the picker and the illustration are built from them, and the button is refreshed only
// once all its parts exist.
ImportOnboardingStep::ImportOnboardingStep(OnboardingModel& onboarding, BookmarkImportModel& bookmarkImport)
    : Gtk::Box(Gtk::Orientation::VERTICAL), onboarding_(onboarding), bookmarkImport_(bookmarkImport) {
    set_hexpand(true);
    set_vexpand(true);
    auto* setup = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 18);
    setup->set_hexpand(true);
    // The browsers that have a profile here come first, the first of them
    // selected; with none, nothing is selected until the user picks one.
    // Safari and Zir have no build for this desktop: they are offered only
    // when their data is found here (a profile copied from another computer).
    const auto& service = bookmarkImport_.browserImportService();
    std::vector<BrowserImportSource> absent;
    // Splits the browsers into those with a profile and those without, keeping the order of
    // allCases within each group. If the cases were A, B, C and only C had a profile, the picker
    // would show C, A, B with C selected.
    for (auto source : BrowserImportSources::allCases) {
        if (service.hasProfile(source))
            offered_.push_back(source);
        else if (source != BrowserImportSource::safari && source != BrowserImportSource::zir)
            absent.push_back(source);
    }
    // Has to come before the absent browsers are appended: front() would otherwise preselect a
    // browser that has no profile here.
    if (!offered_.empty())
        selectedSource_ = offered_.front();
    offered_.insert(offered_.end(), absent.begin(), absent.end());
    std::vector<std::string> names;
    for (auto source : offered_)
        names.push_back(displayName(source));
    setup->append(*Gtk::make_managed<OnboardingPageHeader>(
        "arrow.down.doc", tr("Start with what matters"),
        tr("Bring your bookmarks from {browsers} so your essential sites are ready on day one.",
           {{"browsers", listOfNames(names)}})));

    auto* pickerGroup = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    auto* caption = onboardingLabel(tr("Import from:"), {"onboarding-caption"});
    caption->set_xalign(0);
    pickerGroup->append(*caption);
    // One row, carried on to a second where the column is too narrow for all.
    auto* picker = Gtk::make_managed<Gtk::FlowBox>();
    // The choice lives in the radio buttons and selectedSource_. A selection in the flow box as
    // well would be a second one to keep in step.
    picker->set_selection_mode(Gtk::SelectionMode::NONE);
    picker->set_homogeneous(false);
    picker->set_column_spacing(10);
    picker->set_row_spacing(6);
    picker->set_max_children_per_line(16);
    picker->set_name("migration-browser-picker");
    setAccessibleLabel(*picker, tr("Import from:"));
    Gtk::CheckButton* first = nullptr;
    for (auto source : offered_) {
        auto* option = Gtk::make_managed<Gtk::CheckButton>();
        option->set_name("migration-browser-" + BrowserImportSources::rawValue(source));
        auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
        label->append(
            *browserApplicationIcon(BrowserImportSources::bundleIdentifier(source), displayName(source), 18));
        auto* name = Gtk::make_managed<Gtk::Label>(displayName(source));
        name->set_single_line_mode(true);
        label->append(*name);
        option->set_child(*label);
        // Joining the first button's group is what makes the options exclude one another:
        // activating one turns the previous one off.
        if (first)
            option->set_group(*first);
        else
            first = option;
        // Set before the toggled handler is connected. The handler leads to refreshImportButton,
        // which uses the label, spinner and icon, and those are still null at this point.
        option->set_active(source == selectedSource_);
        option->signal_toggled().connect([this, option, source] {
            // Changing the choice toggles two buttons, the one going off and the one coming on.
            // Only the latter may select its browser.
            if (option->get_active())
                selectSource(source);
        });
        // Pushed once per entry of offered_, in the same order. chooseNeighbour, moveFocus and
        // selectSource index one vector with positions found in the other.
        options_.push_back(option);
        picker->append(*option);
        // The radio buttons take the keyboard, not the cells around them,
        // and keep to their own widths at the leading edge.
        if (auto* cell = option->get_parent()) {
            cell->set_focusable(false);
            cell->set_halign(Gtk::Align::START);
        }
    }
    // A radio button takes Return for itself; on this card Return is the
    // Import button's, the window's default, wherever the keyboard is. The
    // arrows choose among the browsers, as in any group of radio buttons: the
    // flow box's own keys would move its cursor among cells that take no focus.
    auto keys = Gtk::EventControllerKey::create();
    // In the capture phase the picker sees a key before the focused radio button inside it does;
    // in the bubble phase the button could already have used Return.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this, picker](guint key, guint, Gdk::ModifierType state) {
            const auto chord =
                Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK | Gdk::ModifierType::SUPER_MASK;
            // Keys held with Control, Alt or Super are left to the shortcuts that may use them.
            // Shift is not in the mask, so Shift with Return or an arrow acts like the plain key.
            if ((state & chord) != Gdk::ModifierType(0))
                return false;
            if (key == GDK_KEY_Return || key == GDK_KEY_KP_Enter || key == GDK_KEY_ISO_Enter) {
                picker->activate_default();
                return true;
            }
            const bool left = key == GDK_KEY_Left || key == GDK_KEY_KP_Left;
            const bool right = key == GDK_KEY_Right || key == GDK_KEY_KP_Right;
            const bool up = key == GDK_KEY_Up || key == GDK_KEY_KP_Up;
            const bool down = key == GDK_KEY_Down || key == GDK_KEY_KP_Down;
            if (!left && !right && !up && !down)
                return false;
            const bool rightToLeft = picker->get_direction() == Gtk::TextDirection::RTL;
            chooseNeighbour(down || (right != rightToLeft) ? 1 : -1);
            return true;
        },
        false);
    picker->add_controller(keys);
    pickerGroup->append(*picker);
    setup->append(*pickerGroup);

    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_size_request(-1, 16);
    spacer->set_vexpand(true);
    setup->append(*spacer);

    importButton_ = Gtk::make_managed<Gtk::Button>();
    auto* importContent = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    importContent->set_halign(Gtk::Align::CENTER);
    spinner_ = Gtk::make_managed<Spinner>();
    spinner_->set_visible(false);
    importIcon_ = Gtk::make_managed<SymbolImage>("doc.badge.plus", 15);
    importLabel_ = Gtk::make_managed<Gtk::Label>();
    importContent->append(*spinner_);
    importContent->append(*importIcon_);
    importContent->append(*importLabel_);
    importButton_->set_child(*importContent);
    buttonTreatment(*importButton_, ButtonTreatment::borderedProminent);
    importButton_->add_css_class("orvane-large");
    importButton_->set_hexpand(true);
    importButton_->set_name("onboarding-import-bookmarks");
    importButton_->signal_clicked().connect([this] { importFromSelectedBrowser(); });
    setup->append(*importButton_);

    auto* skip = skipButton_ = Gtk::make_managed<Gtk::Button>(tr("Skip"));
    buttonTreatment(*skip, ButtonTreatment::secondaryPlain);
    skip->add_css_class("orvane-large");
    skip->set_hexpand(true);
    skip->set_name("onboarding-skip-import");
    skip->signal_clicked().connect([this] { onboarding_.completeInitialImport(); });
    setup->append(*skip);
    // Gives the Import button its first text and sensitivity. It touches the label, spinner, icon
    // and button without null checks, so it cannot move above their creation.
    refreshImportButton();

    // The illustration shows the browsers the card offers.
    std::vector<OnboardingImportPreview::BrowserSource> shown;
    for (auto source : offered_)
        shown.push_back({displayName(source), BrowserImportSources::bundleIdentifier(source)});
    auto* surface = Gtk::make_managed<OnboardingSurface>(InitialOnboardingStep::importData, nullptr, *setup,
                                                         *Gtk::make_managed<OnboardingImportPreview>(shown));
    append(*surface);
    // The flexible space takes the rail's height: Import and Skip sit at its foot.
    setup->set_valign(Gtk::Align::FILL);

    makeDefaultWhileShown(*this, *importButton_);

    // Tab goes from the chosen browser to Import and Skip, and round again:
    // the flow box kept it on the browser, handing it to cells that take no focus.
    auto tabs = Gtk::EventControllerKey::create();
    // Set on the whole step, so Tab is caught before the flow box or a button below can handle it.
    tabs->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    tabs->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType state) {
            // Shift+Tab may arrive as its own key, ISO_Left_Tab, or as Tab with the Shift bit set;
            // both mean backward.
            const bool backward = key == GDK_KEY_ISO_Left_Tab ||
                                  (state & Gdk::ModifierType::SHIFT_MASK) != Gdk::ModifierType(0);
            if (key != GDK_KEY_Tab && key != GDK_KEY_KP_Tab && key != GDK_KEY_ISO_Left_Tab)
                return false;
            if ((state & (Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK)) !=
                Gdk::ModifierType(0))
                return false;
            // False, when the keyboard is outside the known widgets, lets GTK's usual Tab handling
            // go on.
            return moveFocus(backward ? -1 : 1);
        },
        false);
    add_controller(tabs);
}

// Steps through offered_ in a ring. With three browsers and the first selected, a step of -1 gives
// (0 - 1 + 3) % 3 = 2, the last one; adding count keeps the left side of % from going negative.
// With nothing selected yet, either direction lands on the first browser.
void ImportOnboardingStep::chooseNeighbour(int step) {
    if (offered_.empty())
        return;
    const int count = static_cast<int>(offered_.size());
    int index = 0;
    if (selectedSource_) {
        const auto at = std::find(offered_.begin(), offered_.end(), *selectedSource_);
        index = (static_cast<int>(at - offered_.begin()) + step + count) % count;
    }
    selectSource(offered_[static_cast<std::size_t>(index)]);
    options_[static_cast<std::size_t>(index)]->grab_focus();
}

// Treats the picker as a single stop, then Import, then Skip. With all three in the ring and the
// keyboard on Skip, a step of 1 gives (2 + 1 + 3) % 3 = 0, back to the browser.
bool ImportOnboardingStep::moveFocus(int step) {
    // The chosen browser's button, or the first when none is chosen yet.
    Gtk::Widget* browser = options_.empty() ? nullptr : options_.front();
    for (std::size_t i = 0; i < offered_.size(); ++i)
        if (selectedSource_ == offered_[i])
            browser = options_[i];
    std::vector<Gtk::Widget*> order;
    for (Gtk::Widget* widget :
         {browser, static_cast<Gtk::Widget*>(importButton_), static_cast<Gtk::Widget*>(skipButton_)})
        if (widget && widget->is_sensitive() && widget->get_visible())
            order.push_back(widget);
    auto* root = get_root();
    Gtk::Widget* focus = root ? root->get_focus() : nullptr;
    for (std::size_t i = 0; i < order.size(); ++i) {
        // Focus on any of the radio buttons counts as place 0, even if it is not the chosen one;
        // otherwise Tab from there would find no place in the ring.
        const bool here =
            focus == order[i] ||
            (i == 0 && focus && std::find(options_.begin(), options_.end(), focus) != options_.end());
        if (!here)
            continue;
        const int count = static_cast<int>(order.size());
        order[static_cast<std::size_t>((static_cast<int>(i) + step + count) % count)]->grab_focus();
        return true;
    }
    return false;
}

// The chooser and the alert are windows of their own, not children of this box, so removing the
// box does not take them off the screen.
ImportOnboardingStep::~ImportOnboardingStep() {
    if (chooser_)
        chooser_->hide();
    if (alert_)
        alert_->hide();
}

// Reached from the radio buttons, from the arrow keys and from outside. Activating the option
// fires its toggled handler, which calls this again; the second call finds the button already
// active, so the recursion ends there.
void ImportOnboardingStep::selectSource(BrowserImportSource source) {
    selectedSource_ = source;
    for (std::size_t i = 0; i < offered_.size(); ++i) {
        if (offered_[i] == source && !options_[i]->get_active())
            options_[i]->set_active(true);
    }
    refreshImportButton();
}

void ImportOnboardingStep::refreshImportButton() {
    if (!selectedSource_) {
        importLabel_->set_text(tr("Import Bookmarks…"));
    } else {
        const std::string name = displayName(*selectedSource_);
        importLabel_->set_text(isImporting_ ? tr("Importing from {name}…", {{"name", name}})
                                            : tr("Import from {name}…", {{"name", name}}));
    }
    spinner_->set_visible(isImporting_);
    spinner_->set_spinning(isImporting_);
    importIcon_->set_visible(!isImporting_);
    // Busy is not unavailable: the button keeps its colours, so the busy text
    // stays as legible as the idle one, and takes no clicks while it lasts.
    importButton_->set_sensitive(selectedSource_.has_value());
    importButton_->set_can_target(!isImporting_);
    // Tells assistive technology about the busy state, which sighted users get from the spinner.
    // The -1 ends the variable argument list and must stay last.
    gtk_accessible_update_state(GTK_ACCESSIBLE(importButton_->gobj()), GTK_ACCESSIBLE_STATE_BUSY,
                                isImporting_, -1);
}

void ImportOnboardingStep::importFromSelectedBrowser() {
    // The can-target setting holds back only the pointer. Return can still activate the default
    // button during an import, so a second run is refused here.
    if (isImporting_ || !selectedSource_)
        return;
    const auto source = *selectedSource_;
    if (source == BrowserImportSource::safari &&
        !BrowserImportService::hasRememberedProfileFolder(BrowserImportSource::safari)) {
        // No import starts on this path yet. The chooser's answer goes to
        // handleProfileFolderSelection, which starts it.
        presentProfileFolderImporter();
        return;
    }
    runImport([this, source](auto done) { bookmarkImport_.importInitialBookmarks(source, std::move(done)); });
}

// An empty list is what a cancelled chooser delivers. The folder is read as a profile of the
// browser selected at this moment, and the path and source are copied so the operation does not
// depend on later changes.
void ImportOnboardingStep::handleProfileFolderSelection(const std::vector<std::filesystem::path>& folders) {
    if (folders.empty() || !selectedSource_)
        return;
    const auto folder = folders.front();
    const auto source = *selectedSource_;
    runImport([this, folder, source](auto done) {
        bookmarkImport_.importInitialBookmarks(folder, source, std::move(done));
    });
}

// Shared frame of both kinds of import: it marks the screen busy, drops an earlier error, and
// hands the operation a callback for the result. The start time is taken first, so the whole
// operation counts toward the minimum busy time.
void ImportOnboardingStep::runImport(Operation operation) {
    const gint64 started = g_get_monotonic_time();
    isImporting_ = true;
    setErrorMessage(std::nullopt);
    refreshImportButton();
    // The window's models outlive no window, and this screen may go first (Skip
    // during an import): the count is still announced, the rest only while each is there.
    operation([this, alive = lifetime_.observer(), modelAlive = bookmarkImport_.lifetimeToken(),
               onboarding = &onboarding_,
               started](tl::expected<InitialImportResult, BrowserImportError> result) {
        if (!result) {
            // Failures are shown at once, without the minimum busy time. If the screen has gone
            // there is nowhere to show them, and nothing else is done.
            if (alive.isAlive()) {
                setErrorMessage(result.error().localizedDescription());
                isImporting_ = false;
                refreshImportButton();
            }
            return;
        }
        const std::size_t count = result->added;
        const std::size_t leftOut = result->leftOutTooDeep;
        // Looked up before any wait, while the screen can still tell which window it is in; finish
        // may run after it has left.
        auto* window = alive.isAlive() ? windowOf(*this) : nullptr;
        auto finish = [this, alive, modelAlive, onboarding, count, leftOut, window] {
            announce(tr("Imported {count} bookmarks.", {{"count", std::to_string(count)}}));
            if (leftOut > 0 && modelAlive.isAlive())
                tellLeftOut(window, count, leftOut);
            if (modelAlive.isAlive())
                onboarding->completeInitialImport();
            // Checked again here, because completing the import can make InitialOnboardingCanvas
            // remove this screen during the call just above. For the same reason onboarding is
            // captured as a pointer of its own, not read through this.
            if (alive.isAlive()) {
                isImporting_ = false;
                refreshImportButton();
            }
        };
        const gint64 elapsed = g_get_monotonic_time() - started;
        if (elapsed >= minimumBusyMicroseconds) {
            finish();
            return;
        }
        // Rounded up to whole milliseconds so the wait never ends early: after 250,500
        // microseconds, 649,500 are left, and (649,500 + 999) / 1000 gives 650.
        const auto remaining = unsigned((minimumBusyMicroseconds - elapsed + 999) / 1000);
        Glib::signal_timeout().connect_once(finish, remaining);
    });
}

// Keeps errorMessage_ and the alert together: no message means no alert, and a message builds the
// alert or, if one is already up, replaces its text.
void ImportOnboardingStep::setErrorMessage(std::optional<std::string> message) {
    errorMessage_ = std::move(message);
    if (!errorMessage_) {
        if (alert_) {
            // The dialog may be answering right now: it goes once its handler has returned.
            Gtk::MessageDialog* closing = alert_.release();
            closing->hide();
            Glib::signal_idle().connect_once([closing] { delete closing; });
        }
        return;
    }
    if (!alert_) {
        alert_ = std::make_unique<Gtk::MessageDialog>(
            tr("Couldn’t Import Bookmarks"), false, Gtk::MessageType::WARNING, Gtk::ButtonsType::NONE, true);
        alert_->set_name("import-error-alert");
        alert_->add_button(tr("Choose Profile…"), Gtk::ResponseType::ACCEPT);
        alert_->add_button(tr("OK"), Gtk::ResponseType::CANCEL);
        alert_->set_default_response(Gtk::ResponseType::CANCEL);
        alert_->set_hide_on_close(true);
        if (auto* window = windowOf(*this))
            alert_->set_transient_for(*window);
        alert_->signal_response().connect([this](int response) {
            // Clears the message first, so alert_ is empty before the folder chooser opens. The
            // dialog itself lives until the main loop is idle, which keeps this handler valid for
            // the lines after the call.
            setErrorMessage(std::nullopt);
            if (response == Gtk::ResponseType::ACCEPT)
                presentProfileFolderImporter();
        });
    }
    alert_->set_secondary_text(*errorMessage_);
    alert_->present();
}

void ImportOnboardingStep::presentProfileFolderImporter() {
    // One chooser at a time: chooser_ stays set from here until the response. The selection is
    // needed below for the suggested folder.
    if (chooser_ || !selectedSource_)
        return;
    chooser_ = Gtk::FileChooserNative::create(tr("Choose Profile…"), Gtk::FileChooser::Action::SELECT_FOLDER);
    if (auto* window = windowOf(*this))
        chooser_->set_transient_for(*window);
    chooser_->set_modal(true);
    chooser_->set_select_multiple(false);
    const auto suggested = BrowserImportSources::suggestedProfileFolder(*selectedSource_);
    std::error_code error;
    // The overload with an error code does not throw, so a missing or unreadable folder just
    // leaves the chooser at its own starting place.
    if (std::filesystem::is_directory(suggested, error))
        chooser_->set_current_folder(Gio::File::create_for_path(suggested.string()));
    chooser_->signal_response().connect([this](int response) {
        std::vector<std::filesystem::path> folders;
        if (response == Gtk::ResponseType::ACCEPT)
            if (auto file = chooser_->get_file(); file && !file->get_path().empty())
                folders.emplace_back(file->get_path());
        // Emptied before the import begins, so a new chooser can be opened if it fails. The idle
        // callback holds a reference, which keeps the chooser alive until its response signal has
        // returned.
        auto closing = std::exchange(chooser_, nullptr);
        Glib::signal_idle().connect_once([closing] {});
        handleProfileFolderSelection(folders);
    });
    chooser_->show();
}

} // namespace orvane::views
