// The conversation: the empty state, or one row per message kept by the
// message's id, so that a streamed reply changes its own row only.

#include "views/assistant/KivoSidebarView.h"

#include "stores/KivoSidebarModel.h"
#include "views/assistant/AISidebarMessageRow.h"
#include "views/ui/Motion.h"

#include <gdkmm/frameclock.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace orvane::views {

namespace {

constexpr double scrollSeconds = 0.14;
constexpr int listInset = 14;
constexpr int topBarHeight = 8 + 34 + 4;

} // namespace

AISidebarMessageRow* KivoSidebarView::row(const Uuid& messageID) const {
    auto found = rows_.find(messageID);
    return found == rows_.end() ? nullptr : found->second;
}

Gtk::Widget& KivoSidebarView::makeConversation() {
    conversation_.set_transition_type(Gtk::StackTransitionType::NONE);
    conversation_.set_vexpand(true);
    // Each page as tall as it needs; both give way to an open "@" menu.
    conversation_.set_vhomogeneous(false);
    auto* empty = Gtk::make_managed<Gtk::ScrolledWindow>();
    empty->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    empty->set_child(makeEmptyState());
    empty->set_vexpand(true);
    conversation_.add(*empty, "empty");

    messageList_.set_name("agent-message-list");
    messageList_.set_margin_start(listInset);
    messageList_.set_margin_end(listInset);
    messageList_.set_margin_bottom(listInset);
    messageList_.set_margin_top(topBarHeight + listInset);
    messageList_.set_valign(Gtk::Align::START);
    scroller_.set_child(messageList_);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_vexpand(true);
    conversation_.add(scroller_, "list");

    auto adjustment = scroller_.get_vadjustment();
    observers_.emplace_back(adjustment->signal_changed().connect([this] { conversationAreaChanged(); }));
    observers_.emplace_back(adjustment->signal_value_changed().connect(
        [this] { showedConversationEnd_ = showsConversationEnd(); }));
    observers_.emplace_back(model_.messages.signalChanged().connect([this] { messagesChanged(); }));
    observers_.emplace_back(model_.messages.signalItemsChanged().connect(
        [this](const ItemChanges& changes) { messageItemsChanged(changes); }));
    return conversation_;
}

void KivoSidebarView::messagesChanged() {
    const auto& messages = model_.messages();
    const bool wasEmpty = conversation_.get_visible_child_name() != "list";
    conversation_.set_visible_child(messages.empty() ? "empty" : "list");
    reconcileRows();
    // The list's first messages are its starting point, not a change to follow.
    if (messages.empty() || wasEmpty) {
        scrollsOnChange_ = !messages.empty();
        return;
    }
    if (scrollsOnChange_)
        scrollToNewestMessage();
    scrollsOnChange_ = true;
}

// Edits of single messages (a reply's next piece, a rating) touch their row.
void KivoSidebarView::messageItemsChanged(const ItemChanges& changes) {
    const auto& messages = model_.messages();
    for (const auto& change : changes) {
        if (change.kind != ItemChange::Kind::changed)
            continue;
        auto* shown = row(change.id);
        if (!shown)
            continue;
        auto message = std::find_if(messages.begin(), messages.end(),
                                    [&](const AISidebarMessage& m) { return m.id == change.id; });
        if (message != messages.end())
            shown->update(*message);
    }
}

// Rows follow the messages by id: new ones are made, gone ones dropped, the
// others kept (with their copy confirmation) and put in order.
void KivoSidebarView::reconcileRows() {
    const auto& messages = model_.messages();
    std::unordered_set<Uuid> present;
    for (const auto& message : messages)
        present.insert(message.id);
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (!present.contains(it->first)) {
            messageList_.remove(*it->second);
            it = rows_.erase(it);
        } else {
            ++it;
        }
    }
    Gtk::Widget* previous = nullptr;
    for (const auto& message : messages) {
        auto* shown = row(message.id);
        if (!shown) {
            const Uuid id = message.id;
            shown = Gtk::make_managed<AISidebarMessageRow>(
                message,
                [this, id](AISidebarResponseFeedback clicked) { model_.toggleFeedback(id, clicked); });
            rows_.emplace(message.id, shown);
            gtk_box_insert_child_after(messageList_.gobj(), shown->Gtk::Widget::gobj(),
                                       previous ? previous->gobj() : nullptr);
        } else {
            shown->update(message);
            if (shown->get_prev_sibling() != previous)
                gtk_box_reorder_child_after(messageList_.gobj(), shown->Gtk::Widget::gobj(),
                                            previous ? previous->gobj() : nullptr);
        }
        previous = shown;
    }
    updateRowSpacing();
}

void KivoSidebarView::updateRowSpacing() {
    for (const auto& message : model_.messages())
        if (auto* shown = row(message.id)) {
            const int gap = int(std::lround(model_.spacingAfterMessage(message)));
            if (shown->get_margin_bottom() != gap)
                shown->set_margin_bottom(gap);
        }
}

// The newest message's bottom at the bottom of the visible area, as the
// list scrolls to it, or lower down to the list's end.
bool KivoSidebarView::showsConversationEnd() const {
    auto adjustment = scroller_.get_vadjustment();
    return adjustment->get_value() + adjustment->get_page_size() >= adjustment->get_upper() - listInset - 1;
}

// The list shown smaller (the composer grew with its chips or a longer
// prompt) while its end was in view: its bottom edge stays where it was, so
// the last reply does not go under the composer.
void KivoSidebarView::conversationAreaChanged() {
    auto adjustment = scroller_.get_vadjustment();
    const double height = adjustment->get_page_size();
    if (showedConversationEnd_ && height < conversationHeight_ && !scrollAnimation_.isRunning()) {
        // Set after this allocation, which would put back the value it started with.
        const double value = std::min(adjustment->get_value() + conversationHeight_ - height,
                                      adjustment->get_upper() - height);
        scrollAnimation_.start(scroller_, [adjustment, value](const Glib::RefPtr<Gdk::FrameClock>&) {
            adjustment->set_value(value);
            return false;
        });
    }
    conversationHeight_ = height;
    showedConversationEnd_ = showsConversationEnd();
}

// The newest message's bottom to the bottom of the visible area, eased out
// over 0.14 s; the target is read every frame, so a row still growing
// (a reply streaming in) is followed.
void KivoSidebarView::scrollToNewestMessage() {
    const auto& messages = model_.messages();
    if (messages.empty())
        return;
    const Uuid newest = messages.back().id;
    auto adjustment = scroller_.get_vadjustment();
    auto target = [this, newest, adjustment]() -> double {
        const double end = adjustment->get_upper() - adjustment->get_page_size();
        auto* last = row(newest);
        graphene_rect_t bounds;
        if (!last ||
            !gtk_widget_compute_bounds(last->Gtk::Widget::gobj(), scroller_.Gtk::Widget::gobj(), &bounds))
            return end;
        // The row's bottom in the list, whatever is scrolled now.
        const double bottom = bounds.origin.y + bounds.size.height + adjustment->get_value();
        return std::clamp(bottom - adjustment->get_page_size(), 0.0, std::max(end, 0.0));
    };
    if (!animationsEnabled()) {
        scrollAnimation_.start(scroller_, [target, adjustment](const Glib::RefPtr<Gdk::FrameClock>&) {
            adjustment->set_value(target());
            return false;
        });
        return;
    }
    auto start = std::make_shared<std::optional<std::pair<gint64, double>>>();
    scrollAnimation_.start(
        scroller_, [start, target, adjustment](const Glib::RefPtr<Gdk::FrameClock>& clock) {
            const gint64 now = clock->get_frame_time();
            if (!*start)
                *start = std::make_pair(now, adjustment->get_value());
            const double progress = std::min(1.0, double(now - (*start)->first) / (scrollSeconds * 1e6));
            const double eased = 1 - (1 - progress) * (1 - progress);
            const double to = target();
            adjustment->set_value((*start)->second + (to - (*start)->second) * eased);
            // One more frame at the end, after the last layout.
            return progress < 1 || std::abs(adjustment->get_value() - to) > 0.5;
        });
}

} // namespace orvane::views
