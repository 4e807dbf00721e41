#include "views/downloads/SessionDownloadRow.h"

#include "platform/Localization.h"
#include "services/desktop/FileOpening.h"
#include "views/downloads/DownloadRowParts.h"
#include "views/ui/Accessibility.h"
#include "views/ui/ButtonTreatment.h"
#include "views/ui/SymbolImage.h"

#include <gdkmm/frameclock.h>

namespace orvane::views {

namespace {

using Phase = DownloadsStore::Item::Phase;

// Microseconds between two moves of a bar whose total is unknown.
constexpr gint64 pulseInterval = 100'000;

} // namespace

SessionDownloadRow::SessionDownloadRow(const DownloadsStore::Item& item, DownloadsStore& downloads)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0), item_(item) {
    installDownloadsStyle();
    add_css_class("downloads-session-row");
    set_name("download-row");
    open_ = Gtk::make_managed<Gtk::Button>();
    makeDownloadRow(*open_, "downloads-session-open");
    open_->set_hexpand(true);
    open_->set_name("download-row-open");
    // The texts inside a button do not name it for a screen reader.
    setAccessibleLabel(*open_, item_.filename);
    content_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    texts_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
    texts_->set_hexpand(true);
    texts_->set_valign(Gtk::Align::CENTER);
    name_ = downloadRowText(item_.filename, "downloads-row-title");
    name_->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    name_->set_single_line_mode(true);
    texts_->append(*name_);
    content_->append(*texts_);
    open_->set_child(*content_);
    open_->signal_clicked().connect([this] {
        if (auto path = openablePath(); !path.empty())
            FileOpening::open(path);
    });
    append(*open_);
    // Hidden rather than removed once the download settles: a press on it
    // must not free the button it is still being handled by.
    cancel_ = Gtk::make_managed<Gtk::Button>();
    buttonTreatment(*cancel_, ButtonTreatment::plain);
    cancel_->add_css_class("downloads-cancel");
    cancel_->set_valign(Gtk::Align::CENTER);
    cancel_->set_vexpand(true);
    cancel_->set_child(*Gtk::make_managed<SymbolImage>("xmark.circle.fill", 15));
    cancel_->set_tooltip_text(tr("Cancel Download"));
    setAccessibleLabel(*cancel_, tr("Cancel Download"));
    cancel_->set_name("download-cancel");
    cancel_->signal_clicked().connect([this, &downloads] { downloads.cancelItem(item_.id); });
    // Tab goes by the middles of the row's parts: centred on its own in a row
    // of odd height, the button sat half a pixel higher than the row and came
    // before it, so Tab from a row reached the next row's button. Held in a
    // part as tall as the row, it comes after it.
    auto* cancelColumn = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    cancelColumn->set_valign(Gtk::Align::FILL);
    cancelColumn->set_vexpand(false); // the button's own expansion stays inside
    cancelColumn->append(*cancel_);
    append(*cancelColumn);
    attachDownloadFileMenu(*this, [this] { return openablePath(); });
    showPhase();
}

std::filesystem::path SessionDownloadRow::openablePath() const {
    if (!std::holds_alternative<Phase::Completed>(item_.phase.value) || !item_.destination)
        return {};
    return item_.destination->filePath();
}

void SessionDownloadRow::update(const DownloadsStore::Item& item) {
    if (item == item_)
        return;
    const bool samePhase = item.phase.value.index() == item_.phase.value.index();
    const bool sameFile = item.destination == item_.destination;
    item_ = item;
    if (name_->get_text().raw() != item_.filename) {
        name_->set_text(item_.filename);
        setAccessibleLabel(*open_, item_.filename);
    }
    if (samePhase && sameFile && item_.isActive())
        showFraction(item_.phase.fraction());
    else if (!samePhase || !sameFile)
        showPhase();
}

void SessionDownloadRow::showPhase() {
    const std::filesystem::path path = openablePath();
    if (icon_)
        content_->remove(*icon_);
    if (!path.empty()) {
        icon_ = downloadFileIcon(path, 32);
    } else {
        icon_ = Gtk::make_managed<SymbolImage>("arrow.down.circle", 22);
        icon_->add_css_class("downloads-symbol");
        icon_->set_size_request(32, 32);
    }
    content_->prepend(*icon_);

    pulse_.stop();
    if (detail_)
        texts_->remove(*detail_);
    detail_ = nullptr;
    bar_ = nullptr;
    const auto& phase = item_.phase.value;
    if (std::holds_alternative<Phase::Active>(phase)) {
        bar_ = Gtk::make_managed<Gtk::ProgressBar>();
        bar_->add_css_class("downloads-progress");
        bar_->set_pulse_step(0.12);
        detail_ = bar_;
    } else if (const auto* failed = std::get_if<Phase::Failed>(&phase)) {
        auto* reason = downloadRowText(tr("Failed \u2014 {reason}", {{"reason", failed->reason}}),
                                       "downloads-row-failed");
        reason->set_wrap(true);
        reason->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        reason->set_lines(2);
        reason->set_ellipsize(Pango::EllipsizeMode::END);
        detail_ = reason;
    } else {
        const bool completed = std::holds_alternative<Phase::Completed>(phase);
        auto* outcome =
            downloadRowText(completed ? tr("Completed") : tr("Cancelled"), "downloads-row-detail");
        outcome->set_ellipsize(Pango::EllipsizeMode::END);
        detail_ = outcome;
    }
    texts_->append(*detail_);
    // The keyboard that pressed cancel stays on the row instead of falling
    // back to the top of the popover.
    if (!item_.isActive() && cancel_->has_focus())
        open_->grab_focus();
    cancel_->set_visible(item_.isActive());
    if (bar_)
        showFraction(item_.phase.fraction());
}

void SessionDownloadRow::showFraction(const std::optional<double>& fraction) {
    if (!bar_)
        return;
    if (fraction) {
        pulse_.stop();
        bar_->set_fraction(*fraction);
        return;
    }
    // Unknown total: the bar keeps moving for as long as it is drawn.
    if (pulse_.isRunning())
        return;
    bar_->pulse();
    pulse_.start(*bar_, [this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
        const gint64 now = clock->get_frame_time();
        if (now - lastPulse_ >= pulseInterval) {
            lastPulse_ = now;
            bar_->pulse();
        }
        return true;
    });
}

} // namespace orvane::views
