#pragma once

#include "models/InitialImportResult.h"
#include "platform/LifetimeToken.h"
#include "services/import/BrowserImportError.h"
#include "services/import/BrowserImportSource.h"

#include <gtkmm/box.h>
#include <gtkmm/filechoosernative.h>
#include <sigc++/connection.h>
#include <tl/expected.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Gtk {
class Button;
class CheckButton;
class Label;
class MessageDialog;
} // namespace Gtk

namespace orvane {
class BookmarkImportModel;
class OnboardingModel;
} // namespace orvane

namespace orvane::views {

class Spinner;

// The first-run offer to bring another browser's bookmarks over: pick a
// browser, Import (or Skip). A failed read explains itself in an alert that
// offers to choose the profile folder by hand.
class ImportOnboardingStep : public Gtk::Box {
public:
    ImportOnboardingStep(OnboardingModel& onboarding, BookmarkImportModel& bookmarkImport);
    ~ImportOnboardingStep() override;

    // Nothing until the user picks a browser, when none has a profile here.
    const std::optional<BrowserImportSource>& selectedSource() const { return selectedSource_; }
    // The browsers in the order offered: those with a profile here first.
    const std::vector<BrowserImportSource>& offeredSources() const { return offered_; }
    void selectSource(BrowserImportSource source);
    bool isImporting() const { return isImporting_; }
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }

    // The Import button: Safari without a remembered folder asks for one first;
    // nothing happens while no browser is selected.
    void importFromSelectedBrowser();
    // The folder picker's choice: the first folder is read; none changes nothing.
    void handleProfileFolderSelection(const std::vector<std::filesystem::path>& folders);

    // On screen while an error is set.
    Gtk::MessageDialog* errorAlert() const { return alert_.get(); }
    bool isProfileFolderImporterPresented() const { return chooser_ != nullptr; }

private:
    using Operation =
        std::function<void(std::function<void(tl::expected<InitialImportResult, BrowserImportError>)>)>;
    void runImport(Operation operation);
    void setErrorMessage(std::optional<std::string> message);
    void presentProfileFolderImporter();
    void refreshImportButton();
    // Chooses the browser that many places on in the picker, and gives it the keyboard.
    void chooseNeighbour(int step);
    // Moves the keyboard that many places on among the browsers, Import and
    // Skip; false when it is elsewhere.
    bool moveFocus(int step);

    OnboardingModel& onboarding_;
    BookmarkImportModel& bookmarkImport_;
    LifetimeToken lifetime_;
    std::optional<BrowserImportSource> selectedSource_;
    bool isImporting_ = false;
    std::optional<std::string> errorMessage_;
    std::vector<BrowserImportSource> offered_;
    std::vector<Gtk::CheckButton*> options_; // in the order of offered_
    Gtk::Button* importButton_ = nullptr;
    Gtk::Button* skipButton_ = nullptr;
    Gtk::Label* importLabel_ = nullptr;
    Gtk::Widget* importIcon_ = nullptr;
    Spinner* spinner_ = nullptr;
    std::unique_ptr<Gtk::MessageDialog> alert_;
    Glib::RefPtr<Gtk::FileChooserNative> chooser_;
};

} // namespace orvane::views
