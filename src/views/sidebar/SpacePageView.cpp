#include "views/sidebar/SpacePageView.h"

#include "models/BrowserCommandTitles.h"
#include "models/DisplayTitle.h"
#include "models/SidebarAccessibilitySlug.h"
#include "models/SidebarAddress.h"
#include "models/SidebarLayout.h"
#include "platform/Localization.h"
#include "stores/BrowserStore.h"
#include "stores/CommandPaletteModel.h"
#include "stores/FolderRenameModel.h"
#include "stores/PageStateModel.h"
#include "stores/TabDragModel.h"
#include "views/sidebar/AddressPillView.h"
#include "views/sidebar/FolderRenameField.h"
#include "views/sidebar/SidebarBannersView.h"
#include "views/sidebar/SidebarHeaderView.h"
#include "views/sidebar/SidebarMarks.h"
#include "views/sidebar/SidebarStyle.h"
#include "views/sidebar/SidebarViewState.h"
#include "views/sidebar/SidebarWidgets.h"
#include "views/sidebar/TabDragController.h"
#include "views/sidebar/TabDragEdgeScroll.h"
#include "views/sidebar/TabRowView.h"
#include "views/ui/Accessibility.h"
#include "views/ui/ContextMenu.h"
#include "views/ui/CssClass.h"
#include "views/ui/SymbolImage.h"
#include "views/ui/Tooltip.h"

#include <glibmm/main.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/button.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/image.h>
#include <gtkmm/popover.h>
#include <gtkmm/root.h>
#include <sigc++/adaptors/track_obj.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace orvane::views {

namespace {
constexpr int leadingInset = int(SidebarLayout::leadingInset);

WidgetFocusFunction itemBoxFocus = nullptr;

gboolean itemFocus(GtkWidget* item, GtkDirectionType direction) {
    return focusItemAroundChildren(item, direction, itemBoxFocus);
}

void initItemClass(void* klass, void*) {
    auto* widget = GTK_WIDGET_CLASS(klass);
    itemBoxFocus = widget->focus;
    widget->focus = itemFocus;
    gtk_widget_class_set_accessible_role(widget, GTK_ACCESSIBLE_ROLE_GROUP);
}

class ItemBoxClass : public Glib::ExtraClassInit {
protected:
    ItemBoxClass() : Glib::ExtraClassInit(initItemClass) {}
};

// A split group's chip or a folder's row, which the keyboard reaches itself
// before what it holds, as it does a tab row.
class ItemBox : public ItemBoxClass, public Gtk::Box {
public:
    explicit ItemBox(int spacing)
        : Glib::ObjectBase("OrvaneSidebarItem"), Gtk::Box(Gtk::Orientation::HORIZONTAL, spacing) {
        set_focusable(true);
    }
};
} // namespace

SpacePageView::SpacePageView(Context& context, const Uuid& spaceID, Facts facts, int rowsToMakeNow)
    : Gtk::Box(Gtk::Orientation::VERTICAL, int(SidebarLayout::sidebarVerticalSpacing)), context_(context),
      spaceID_(spaceID), facts_(std::move(facts)), drops_(context.tabDrag, context.state),
      rowsToMakeNow_(rowsToMakeNow) {
    set_margin_top(int(SidebarLayout::sidebarTopPadding));

    content_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    content_->set_margin_start(leadingInset);
    content_->set_margin_end(leadingInset);
    auto* block =
        Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, int(SidebarLayout::spaceLabelToPinnedGap));
    if (auto* spaceLabel = makeSpaceLabel())
        block->append(*spaceLabel);
    if (auto* pinned = makePinnedAndFolders())
        block->append(*pinned);
    pinnedOutline_ = pinnedOutline();
    content_->append(*block);
    auto* tabs = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    newTabArmed_ = context_.palette.isNewTabPaletteActive();
    newTabButton_ = makeNewTabButton();
    tabs->append(*newTabButton_);
    tabs->append(*makeTabsSection());
    content_->append(*tabs);
    activeRowID_ = newTabArmed_ ? std::nullopt : displayedActiveTabID();
    rowFacts_.reset();

    scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller_->set_name("sidebar-page-scroller");
    scroller_->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_->set_vexpand(true);
    scroller_->set_propagate_natural_height(false);
    scroller_->set_child(*content_);
    TabDragEdgeScroll::attach(*scroller_, context_.tabDrag);
    append(*scroller_);
}

SpacePageView::~SpacePageView() {
    stopWatchingScroll();
    revealActiveRow_.disconnect();
}

std::optional<Uuid> SpacePageView::displayedActiveTabID() const {
    const auto& store = context_.store;
    return SidebarAddress::displayedActiveTabID(spaceID_, store.activeSpaceID(), store.activeTabID(),
                                                store.tabs());
}

// --- chrome and showing ---------------------------------------------------------

void SpacePageView::setChrome(SidebarHeaderView& header, AddressPillView& pill, SidebarBannersView& banners) {
    // Header and address pill travel with their page.
    auto* chrome =
        Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, int(SidebarLayout::sidebarVerticalSpacing));
    chrome->set_margin_start(leadingInset);
    chrome->set_margin_end(leadingInset);
    chrome->append(header);
    chrome->append(pill);
    prepend(*chrome);
    header_ = &header;
    pill_ = &pill;
    banners.set_margin_start(leadingInset);
    banners.set_margin_end(leadingInset);
    append(banners);
    banners_ = &banners;
}

void SpacePageView::show(int slot, int bottomMargin, int contentTop, const std::optional<Uuid>& activeRowID,
                         bool armed) {
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, slot != 0, -1);
    set_margin_bottom(bottomMargin);
    setContentTop(contentTop);

    // The row drawn active and the armed new-tab button follow in place.
    if (activeRowID != activeRowID_) {
        for (const auto& id : {activeRowID_, activeRowID})
            if (id)
                if (auto row = rows_.find(*id); row != rows_.end())
                    row->second->setActive(id == activeRowID);
        activeRowID_ = activeRowID;
        if (slot == 0)
            revealActiveRowSoon();
    }
    if (armed != newTabArmed_) {
        auto* button = makeNewTabButton();
        auto* holder = static_cast<Gtk::Box*>(newTabButton_->get_parent());
        holder->insert_child_after(*button, *newTabButton_);
        holder->remove(*newTabButton_);
        newTabButton_ = button;
        newTabArmed_ = armed;
    }
    refreshDropFeedback();
}

void SpacePageView::setContentTop(int top) {
    // Above the list, not inside it: scrolled rows go out of sight at the
    // favorites' edge instead of running under their tiles.
    scroller_->set_margin_top(top);
}

void SpacePageView::refreshDropFeedback() {
    drops_.refresh();
}

// --- what changes in place ---------------------------------------------------------

bool SpacePageView::listsRow(const Uuid& tabID) const {
    return rows_.contains(tabID) || unmadeRowIDs_.contains(tabID);
}

void SpacePageView::showTab(const BrowserTab& tab) {
    if (auto row = rows_.find(tab.id); row != rows_.end())
        row->second->showTab(tab);
}

void SpacePageView::showMedia(const Uuid& tabID, const TabMediaMarks& media) {
    if (auto row = rows_.find(tabID); row != rows_.end())
        row->second->showMedia(media);
}

void SpacePageView::showLoading(const Uuid& tabID, bool loading) {
    if (auto row = rows_.find(tabID); row != rows_.end())
        row->second->setLoading(loading);
}

bool SpacePageView::showSpaceName(const std::string& name) {
    if (spaceNames_.empty())
        return false;
    for (auto* label : spaceNames_)
        label->set_text(name);
    return true;
}

void SpacePageView::showFolderName(const BrowserFolder& folder, bool editing) {
    auto [first, last] = folders_.equal_range(folder.id);
    for (auto it = first; it != last; ++it)
        context_.folderNames.showName(*it->second.header, it->second.name, folder, editing);
}

std::optional<Uuid> SpacePageView::focusedRowID() {
    auto* root = get_root();
    Gtk::Widget* focus = root ? root->get_focus() : nullptr;
    if (!focus)
        return std::nullopt;
    // The row itself: a folder's name field being edited keeps its own focus.
    for (const auto& [id, row] : rows_)
        if (focus == row)
            return id;
    for (const auto& [id, folder] : folders_)
        if (focus == folder.header)
            return id;
    return std::nullopt;
}

void SpacePageView::focusRow(const Uuid& id) {
    if (auto row = rows_.find(id); row != rows_.end()) {
        row->second->grab_focus();
        return;
    }
    if (auto folder = folders_.find(id); folder != folders_.end())
        folder->second.header->grab_focus();
}

// --- the tab list's changes -------------------------------------------------------

std::vector<std::pair<Uuid, int>> SpacePageView::pinnedOutline() const {
    // The pinned tabs, then each folder with whether it shows a chevron and
    // is open, and within an open one its subfolders and tabs, in their order.
    enum Mark { pinnedTab, closedFolder, openFolder, emptyFolder, folderTab };
    const auto& store = context_.store;
    std::vector<std::pair<Uuid, int>> outline;
    for (const auto& tab : sidebarListedTabs(store, SidebarTabDropPlacement::pinned(), spaceID_))
        outline.emplace_back(tab.id, pinnedTab);
    std::function<void(const BrowserFolder&)> folder = [&](const BrowserFolder& f) {
        const auto subfolders = store.subfolders(f.id);
        const auto tabs = sidebarListedTabs(store, SidebarTabDropPlacement::folder(f.id), spaceID_);
        const bool hasContents = !subfolders.empty() || !tabs.empty();
        outline.emplace_back(f.id, !hasContents ? emptyFolder : f.isExpanded ? openFolder : closedFolder);
        if (!f.isExpanded)
            return;
        for (const auto& sub : subfolders)
            folder(sub);
        for (const auto& tab : tabs)
            outline.emplace_back(tab.id, folderTab);
    };
    for (const auto& root : store.rootFolders(spaceID_))
        folder(root);
    return outline;
}

bool SpacePageView::applyTabList(int rowsToMakeNow) {
    auto& store = context_.store;
    if (pinnedOutline() != pinnedOutline_)
        return false;
    const auto shown = sidebarListedTabs(store, SidebarTabDropPlacement::regular(), spaceID_);
    // The empty list's text comes and goes with the page.
    if (!regularList_)
        return shown.empty();
    if (shown.empty() && !splitGroup_ && !store.isPrivate())
        return false;
    // The chips are made with their tabs' titles and icons.
    if (splitGroup_ && splitChipLooks() != splitChipLooks_)
        return false;

    // What the list holds, by tab: a made row in its holder, or a blank.
    const auto regular = SidebarTabDropPlacement::regular();
    std::unordered_map<Uuid, Gtk::Widget*> placed;
    for (const auto& [id, row] : rows_)
        if (auto* holder = row->get_parent(); holder && holder->get_parent() == regularList_)
            placed.emplace(id, holder);
    std::unordered_map<Uuid, std::size_t> blanks;
    for (std::size_t i = 0; i < laterRows_.size(); ++i)
        if (laterRows_[i].placement == regular) {
            blanks.emplace(laterRows_[i].tabID, i);
            if (!laterRows_[i].made)
                placed.emplace(laterRows_[i].tabID, laterRows_[i].placed);
        }

    // The rows of tabs gone go; the others stay and take their new places,
    // and a tab new to the list gets its row.
    std::unordered_set<Uuid> listed;
    for (const auto& tab : shown)
        listed.insert(tab.id);
    for (auto it = placed.begin(); it != placed.end();) {
        if (listed.contains(it->first)) {
            ++it;
            continue;
        }
        regularList_->remove(*it->second);
        rows_.erase(it->first);
        unmadeRowIDs_.erase(it->first);
        it = placed.erase(it);
    }
    std::vector<LaterRow> later;
    for (const auto& row : laterRows_)
        if (!(row.placement == regular))
            later.push_back(row);
    Gtk::Widget* previous = splitGroup_;
    rowFacts_.reset();
    for (const auto& tab : shown) {
        Gtk::Widget* widget = nullptr;
        if (auto found = placed.find(tab.id); found != placed.end()) {
            widget = found->second;
            if (auto row = rows_.find(tab.id); row != rows_.end())
                row->second->showTab(tab);
            if (widget->get_prev_sibling() != previous) {
                if (previous)
                    regularList_->reorder_child_after(*widget, *previous);
                else
                    regularList_->reorder_child_at_start(*widget);
            }
            if (auto blank = blanks.find(tab.id); blank != blanks.end())
                later.push_back(laterRows_[blank->second]);
        } else {
            // Many tabs at once (a restore, an import) get blanks past the
            // first screens, made as the list comes near them.
            rowsToMakeNow_ = std::max(rowsToMakeNow--, 0);
            widget = makeRow(tab, regular, SidebarTabDropTarget::row(tab.id, spaceID_, false));
            if (unmadeRowIDs_.contains(tab.id)) {
                later.push_back(std::move(laterRows_.back()));
                laterRows_.pop_back();
            }
            if (previous)
                regularList_->insert_child_after(*widget, *previous);
            else
                regularList_->prepend(*widget);
        }
        previous = widget;
    }
    rowsToMakeNow_ = 0;
    rowFacts_.reset();
    laterRows_ = std::move(later);
    // A blank may now stand in view.
    if (isWatchingScroll())
        makeRowsSoon();
    return true;
}

// --- Space label, pinned tabs and folders --------------------------------------

Gtk::Widget* SpacePageView::makeSpaceLabel() {
    auto& store = context_.store;
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    row->add_css_class("sidebar-space-label");
    row->add_css_class("sidebar-secondary");
    if (store.isPrivate()) {
        row->add_css_class("private");
        row->append(*Gtk::make_managed<SymbolImage>("eye", 15));
        row->append(*sidebarLabel(tr("Private")));
        setAccessibleLabel(*row, tr("Private Browsing"));
        row->set_name("private-browsing-label");
        return row;
    }
    const auto& spaces = store.spaces();
    auto it =
        std::find_if(spaces.begin(), spaces.end(), [&](const BrowserSpace& s) { return s.id == spaceID_; });
    if (it == spaces.end() || isBlankText(it->name))
        return nullptr;
    if (it->symbolName != "square.dashed")
        row->append(*sidebarSpaceIcon(*it, 15));
    auto* name = sidebarLabel(it->name);
    name->set_hexpand(true);
    row->append(*name);
    spaceNames_.push_back(name);
    drops_.attachSpaceLabel(*row);
    return row;
}

Gtk::Widget* SpacePageView::makePinnedAndFolders() {
    auto& store = context_.store;
    auto pinned = sidebarListedTabs(store, SidebarTabDropPlacement::pinned(), spaceID_);
    auto folders = store.rootFolders(spaceID_);
    // Nothing is added when a drag starts, so no row moves away from where
    // the pointer aims: without pinned tabs the Space label takes the drop.
    if (pinned.empty() && folders.empty())
        return nullptr;

    auto* section =
        Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, int(SidebarLayout::pinnedSectionSpacing));
    section->set_name("sidebar-pinned-section");
    drops_.attachSection(*section, true);
    if (!pinned.empty()) {
        // The drop strip after the last pinned tab fills the gap that parts
        // them from what follows, drag or not, and shows its end line there.
        auto* pinnedPart = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
        auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
        for (const auto& tab : pinned)
            rows->append(*makeRow(tab, SidebarTabDropPlacement::pinned(),
                                  SidebarTabDropTarget::row(tab.id, spaceID_, true)));
        pinnedPart->append(*rows);
        auto* strip = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
        strip->set_size_request(-1, int(SidebarLayout::pinnedSectionSpacing));
        // The line centres itself in the strip; its expanding must not reach
        // the sidebar, or showing it pushes the folders and tabs down the
        // whole free height, away from the pointer.
        strip->set_vexpand(false);
        strip->set_name("sidebar-pinned-drop-strip");
        auto* line = drops_.makeEndLine(SidebarTabDropPlacement::pinned());
        line->set_margin_top(0);
        line->set_margin_bottom(0);
        line->set_valign(Gtk::Align::CENTER);
        line->set_vexpand(true);
        strip->append(*line);
        drops_.attachSection(*strip, true);
        pinnedPart->append(*strip);
        section->set_spacing(0);
        section->append(*pinnedPart);
    }
    if (!folders.empty()) {
        auto* list = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
        for (const auto& folder : folders)
            list->append(*makeFolder(folder, 0));
        section->append(*list);
    }
    auto* separator = Gtk::make_managed<Gtk::Box>();
    separator->add_css_class("sidebar-separator");
    if (!pinned.empty() && !folders.empty())
        separator->set_margin_top(int(SidebarLayout::pinnedSectionSpacing));
    section->append(*separator);
    return section;
}

Gtk::Widget* SpacePageView::makeFolder(const BrowserFolder& folder, int nestingLevel) {
    auto& store = context_.store;
    auto subfolders = store.subfolders(folder.id);
    const auto placement = SidebarTabDropPlacement::folder(folder.id);
    auto tabs = sidebarListedTabs(store, placement, spaceID_);
    const bool hasContents = !subfolders.empty() || !tabs.empty();

    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    // Reached with Tab as a tab's row is: Return opens or closes it, the Menu
    // key opens its menu.
    auto* header = Gtk::make_managed<ItemBox>(8);
    header->add_css_class("sidebar-row");
    // A name of stacked marks would draw across the rows above and below.
    header->set_overflow(Gtk::Overflow::HIDDEN);
    header->set_name("folder-row-" + sidebarAccessibilitySlug(folder.name));
    header->set_size_request(-1, 32);
    header->set_margin_start(0);
    auto* icon = Gtk::make_managed<SidebarFolderIcon>();
    icon->set_margin_start(12 * nestingLevel);
    header->append(*icon);
    Gtk::Widget* name = context_.folderNames.makeName(folder);
    header->append(*name);
    folders_.emplace(folder.id, BuiltFolder{header, name});
    header->append(*Gtk::make_managed<SidebarDisclosureChevron>(folder.isExpanded, hasContents,
                                                                folder.isExpanded ? 0.82 : 0.48));
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    header->append(*spacer);
    setAccessibleLabel(*header, folder.name);
    if (hasContents)
        gtk_accessible_update_state(GTK_ACCESSIBLE(header->gobj()), GTK_ACCESSIBLE_STATE_EXPANDED,
                                    folder.isExpanded, -1);
    auto toggle = [&context = context_, id = folder.id] {
        if (context.renaming.editingFolderID() != id)
            context.store.toggleFolderExpanded(id);
    };
    auto click = Gtk::GestureClick::create();
    click->signal_released().connect([toggle](int, double, double) { toggle(); });
    header->add_controller(click);
    auto showMenu = [this, header, id = folder.id](double x, double y) { showFolderMenu(*header, id, x, y); };
    auto menu = Gtk::GestureClick::create();
    menu->set_button(GDK_BUTTON_SECONDARY);
    menu->signal_pressed().connect([showMenu](int, double x, double y) { showMenu(x, y); });
    header->add_controller(menu);
    // In the name's field while renaming, the keys are the field's.
    handleItemKeys(*header, toggle, showMenu);
    trackHover(*header, [header](bool inside) { setCssClass(*header, "hovered", inside); });
    drops_.attachFolderHeader(*header, folder.id);
    box->append(*header);
    if (folder.isExpanded) {
        for (const auto& sub : subfolders)
            box->append(*makeFolder(sub, nestingLevel + 1));
        for (const auto& tab : tabs) {
            auto* row = makeRow(tab, placement, SidebarTabDropTarget::folderRow(folder.id, tab.id));
            row->set_margin_start(12 * (nestingLevel + 1));
            box->append(*row);
        }
        box->append(*drops_.makeEndLine(placement));
    }
    drops_.attachFolderBox(*box, folder.id);
    return box;
}

void SpacePageView::showFolderMenu(Gtk::Widget& header, const Uuid& folderID, double x, double y) {
    auto& context = context_;
    auto* popover = Gtk::make_managed<Gtk::Popover>();
    popover->set_name("folder-menu");
    auto* list = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    auto item = [&](const std::string& title, std::function<void()> action, bool destructive) {
        auto* button = Gtk::make_managed<Gtk::Button>(title);
        button->add_css_class("flat");
        if (destructive)
            button->add_css_class("destructive-action");
        button->signal_clicked().connect([popover, action] {
            popover->popdown();
            action();
        });
        list->append(*button);
    };
    item(
        tr("Rename Folder"), [&context, folderID] { context.renaming.beginRenamingFolder(folderID); }, false);
    item(
        tr("New Subfolder"), [&context, folderID] { context.store.createSubfolder(folderID); }, false);
    item(
        tr("Delete Folder"), [&context, folderID] { context.store.deleteFolder(folderID); }, true);
    popover->set_child(*list);
    // As with a tab's row: no leave comes once the menu has held the pointer.
    popover->signal_closed().connect([&header] {
        Glib::signal_idle().connect_once(
            sigc::track_obj([&header] { setCssClass(header, "hovered", false); }, header));
    });
    popUpPopover(header, *popover, Gdk::Rectangle(int(x), int(y), 1, 1));
}

// --- tabs section ------------------------------------------------------------------

Gtk::Widget* SpacePageView::makeRow(const BrowserTab& tab, const SidebarTabDropPlacement& placement,
                                    SidebarTabDropTarget dropTarget) {
    if (rowsToMakeNow_ > 0) {
        --rowsToMakeNow_;
        return makeRowNow(tab, placement, std::move(dropTarget));
    }
    auto* blank = Gtk::make_managed<Gtk::Box>();
    blank->set_size_request(-1, context_.state.rowHeight);
    laterRows_.push_back({blank, false, tab.id, spaceID_, placement, std::move(dropTarget)});
    unmadeRowIDs_.insert(tab.id);
    return blank;
}

Gtk::Widget* SpacePageView::makeRowNow(const BrowserTab& tab, const SidebarTabDropPlacement& placement,
                                       SidebarTabDropTarget dropTarget) {
    auto& context = context_;
    auto& store = context.store;
    // Worked out once for the page's rows, not for each: both look at every tab.
    if (!rowFacts_)
        rowFacts_ =
            RowFacts{displayedActiveTabID(),
                     spaceID_ == store.activeSpaceID() ? store.splitGroupTabIDs() : std::vector<Uuid>{}};
    bool isActive = rowFacts_->shownTabID == tab.id && !context.palette.isNewTabPaletteActive();
    if (isActive && activeRowID_ != tab.id) {
        // A page out of sight takes tabs without being shown: the row drawn
        // active before gives way, or two would stay so.
        if (activeRowID_)
            if (auto row = rows_.find(*activeRowID_); row != rows_.end())
                row->second->setActive(false);
        activeRowID_ = tab.id;
    }
    const auto& splitIDs = rowFacts_->splitGroup;
    bool isSplit = std::find(splitIDs.begin(), splitIDs.end(), tab.id) != splitIDs.end();
    const auto media = context.pageState.media(tab.id);
    auto id = tab.id;
    TabRowView::Actions actions{
        .onSelect = [&store, id] { store.switchTab(id, AccessTime::update); },
        .onClose = [&store, id] { store.requestCloseTab(id); },
        .onDuplicate = [&store, id] { store.duplicateTab(id); },
        .onOpenInSplit = [&store, id] { store.openSplitView(id); },
        // A private window shows no favorites: a tab made one would leave
        // the sidebar for nowhere.
        .onToggleFavorite = store.isPrivate() ? std::function<void()>() : std::function<void()>([&store, id] {
            store.toggleFavorite(id);
        }),
        .onTogglePin = [&store, id] { store.togglePin(id); },
        .onToggleMute = [&store, id] { store.toggleMediaMute(id); },
    };
    auto* row = Gtk::make_managed<TabRowView>(tab, isActive, isSplit, media,
                                              context.pageState.isLoading(tab.id), std::move(actions));
    rows_[id] = row;
    return drops_.holdRow(*row, id, placement, std::move(dropTarget));
}

void SpacePageView::makeRowsNearView() {
    makeRowsSoon_.disconnect();
    if (unmadeRowIDs_.empty())
        return;
    auto& rowHeight = context_.state.rowHeight;
    // Blanks take a made row's height, once one has been laid out.
    for (const auto& [id, row] : rows_) {
        const int height = row->get_parent() ? row->get_parent()->get_height() : 0;
        if (height <= 0)
            continue;
        if (height != rowHeight) {
            rowHeight = height;
            for (auto& later : laterRows_)
                if (!later.made)
                    later.placed->set_size_request(-1, height);
            return; // laid out again first
        }
        break;
    }
    // Where each later row stands in the list, blank or made; nothing until laid out.
    auto topOf = [&](const LaterRow& later, double& y) {
        double x = 0;
        return later.placed->get_height() > 0 && later.placed->translate_coordinates(*content_, 0, 0, x, y);
    };
    auto adjustment = scroller_->get_vadjustment();
    const double page = std::max(adjustment->get_page_size(), 1.0);
    // Half a screen below keeps ahead of a scroll: what a frame scrolls into
    // view was made on an earlier turn. More would be made within a switch,
    // out of sight.
    const double from = adjustment->get_value() - page, to = adjustment->get_value() + 1.5 * page;
    // The first later row below `from`: the list runs down in order.
    std::size_t low = 0, high = laterRows_.size();
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        double y = 0;
        if (!topOf(laterRows_[middle], y))
            return;
        if (y + rowHeight < from)
            low = middle + 1;
        else
            high = middle;
    }
    rowFacts_.reset();
    for (auto i = low; i < laterRows_.size(); ++i) {
        auto& later = laterRows_[i];
        double y = 0;
        if (!topOf(later, y) || y > to)
            break;
        if (!later.made)
            makeLaterRow(later);
    }
    rowFacts_.reset();
}

bool SpacePageView::makeLaterRow(LaterRow& later) {
    const auto* tab = context_.builtTab(later.tabID);
    auto* list = dynamic_cast<Gtk::Box*>(later.placed->get_parent());
    if (!tab || !list)
        return false;
    auto* row = makeRowNow(*tab, later.placement, later.dropTarget);
    row->set_margin_start(later.placed->get_margin_start());
    list->insert_child_after(*row, *later.placed);
    list->remove(*later.placed);
    later.placed = row;
    later.made = true;
    unmadeRowIDs_.erase(later.tabID);
    return true;
}

int SpacePageView::makeLaterRows(int count) {
    int made = 0;
    rowFacts_.reset();
    for (auto& later : laterRows_) {
        if (made == count)
            break;
        if (!later.made && makeLaterRow(later))
            ++made;
    }
    rowFacts_.reset();
    return made;
}

void SpacePageView::makeRowsSoon() {
    // Out of the scrolling and layout that moved the list: on the next turn,
    // ahead of the frame.
    if (!makeRowsSoon_.connected())
        makeRowsSoon_ = Glib::signal_idle().connect(
            [this] {
                restoreScrollOffset();
                makeRowsNearView();
                return false;
            },
            Glib::PRIORITY_HIGH_IDLE);
}

void SpacePageView::revealActiveRowSoon() {
    // After the turn's layout and any kept scroll offset restored.
    revealActiveRow_.disconnect();
    revealActiveRow_ = Glib::signal_idle().connect([this] {
        revealActiveRow();
        return false;
    });
}

// A tab chosen out of sight (by its keys, the palette, a page) brings its row
// into view; a row already in view leaves the list where the user put it.
void SpacePageView::revealActiveRow() {
    if (!activeRowID_)
        return;
    Gtk::Widget* row = nullptr;
    if (auto made = rows_.find(*activeRowID_); made != rows_.end())
        row = made->second;
    else
        for (const auto& later : laterRows_)
            if (later.tabID == *activeRowID_)
                row = later.placed;
    graphene_rect_t bounds;
    // A row in a closed folder is not shown, and stays so.
    if (!row || !row->get_mapped() ||
        !gtk_widget_compute_bounds(row->gobj(), GTK_WIDGET(content_->gobj()), &bounds))
        return;
    auto adjustment = scroller_->get_vadjustment();
    const double top = bounds.origin.y, bottom = top + bounds.size.height;
    const double value = adjustment->get_value(), page = adjustment->get_page_size();
    if (top < value)
        adjustment->set_value(top);
    else if (bottom > value + page)
        adjustment->set_value(bottom - page);
}

void SpacePageView::watchScroll(double keptOffset) {
    stopWatchingScroll();
    scrollOffsetToRestore_ = keptOffset;
    auto adjustment = scroller_->get_vadjustment();
    scrollConnections_.push_back(adjustment->signal_value_changed().connect([this] { makeRowsSoon(); }));
    scrollConnections_.push_back(adjustment->signal_changed().connect([this] { makeRowsSoon(); }));
    // A kept page shown again may stand where blanks are in view.
    makeRowsSoon();
}

void SpacePageView::stopWatchingScroll() {
    for (auto& connection : scrollConnections_)
        connection.disconnect();
    scrollConnections_.clear();
    makeRowsSoon_.disconnect();
}

double SpacePageView::scrollOffset() const {
    if (isWatchingScroll() && scrollOffsetToRestore_ > 0)
        return scrollOffsetToRestore_;
    return scroller_->get_vadjustment()->get_value();
}

void SpacePageView::restoreScrollOffset() {
    if (scrollOffsetToRestore_ <= 0)
        return;
    // Once the new list has been laid out; blanks hold the place of rows not made yet.
    auto adjustment = scroller_->get_vadjustment();
    const double reachable = adjustment->get_upper() - adjustment->get_page_size();
    if (reachable <= 0)
        return;
    adjustment->set_value(std::min(std::exchange(scrollOffsetToRestore_, 0), reachable));
}

Gtk::Widget* SpacePageView::makeNewTabButton() {
    auto& context = context_;
    bool armed = context.palette.isNewTabPaletteActive();
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->add_css_class("sidebar-plain-button");
    button->set_name("sidebar-new-tab-button");
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    row->add_css_class("sidebar-row");
    if (armed)
        row->add_css_class("armed");
    row->append(*Gtk::make_managed<SymbolImage>("plus", 15));
    auto* title = sidebarLabel(BrowserCommandTitles::newTab());
    if (!armed)
        title->add_css_class("sidebar-secondary");
    title->set_hexpand(true);
    row->append(*title);
    button->set_child(*row);
    setAccessibleLabel(*button, BrowserCommandTitles::newTab());
    button->signal_clicked().connect([&context] { context.palette.openNewTabCommandPalette(); });
    trackHover(*button, [&context, row, armed](bool inside) {
        context.state.isHoveringNewTab = inside;
        // No hover look while armed or while a tab is dragged.
        setCssClass(*row, "hovered", inside && !armed && !context.tabDrag.draggedTabID());
    });
    return button;
}

Gtk::Widget* SpacePageView::makeTabsSection() {
    auto& store = context_.store;
    std::vector<BrowserTab> split;
    if (spaceID_ == store.activeSpaceID())
        split = store.activeSplitGroupTabs();
    auto shown = sidebarListedTabs(store, SidebarTabDropPlacement::regular(), spaceID_);

    auto* section = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    section->set_name("sidebar-tabs-section");
    drops_.attachSection(*section, false);
    if (shown.empty() && split.empty() && !store.isPrivate()) {
        section->append(*sidebarLabel(tr("No tabs"), {"sidebar-empty-text"}));
        section->append(*drops_.makeEndLine(SidebarTabDropPlacement::regular()));
        return section;
    }
    auto* list = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    regularList_ = list;
    if (split.size() >= 2) {
        splitGroup_ = makeSplitGroup(split);
        splitChipLooks_ = splitChipLooks();
        list->append(*splitGroup_);
    }
    for (const auto& tab : shown)
        list->append(*makeRow(tab, SidebarTabDropPlacement::regular(),
                              SidebarTabDropTarget::row(tab.id, spaceID_, false)));
    section->append(*list);
    section->append(*drops_.makeEndLine(SidebarTabDropPlacement::regular()));
    return section;
}

std::vector<SpacePageView::ChipLook> SpacePageView::splitChipLooks() const {
    std::vector<ChipLook> looks;
    if (spaceID_ != context_.store.activeSpaceID())
        return looks;
    for (const auto& tab : context_.store.activeSplitGroupTabs())
        looks.emplace_back(tab.id, tab.title, tab.faviconSymbol, tab.faviconData);
    return looks;
}

// The split group once, as one chip per tab; the section's drop target
// takes drops over it.
Gtk::Widget* SpacePageView::makeSplitGroup(const std::vector<BrowserTab>& split) {
    auto& context = context_;
    auto& store = context.store;
    auto* group = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 2);
    group->set_name("sidebar-split-group");
    group->add_css_class("sidebar-split-group");
    std::vector<Gtk::Widget*> closeButtons;
    for (const auto& tab : split) {
        const Uuid id = tab.id;
        // No spacing of its own, only the spacer's: four chips, each at its
        // least width, fit the sidebar with every close button in reach.
        auto* chip = Gtk::make_managed<ItemBox>(0);
        chip->add_css_class("sidebar-split-chip");
        if (id == store.activeTabID() && !context.palette.isNewTabPaletteActive())
            chip->add_css_class("active");
        chip->set_hexpand(true);
        chip->set_name("split-chip-" + sidebarAccessibilitySlug(tab.title));
        setTooltip(*chip, DisplayTitle::shown(tab.title));
        setAccessibleLabel(*chip, tab.title);
        chip->set_opacity(context.tabDrag.shouldHideSidebarTab(id, SidebarTabDropPlacement::regular()) ? 0
                                                                                                       : 1);
        Gtk::Widget* favicon = nullptr;
        if (auto texture = faviconTexture(tab.faviconData)) {
            auto* image = Gtk::make_managed<Gtk::Image>(texture);
            image->set_pixel_size(16);
            favicon = image;
        } else {
            favicon = Gtk::make_managed<SymbolImage>(tab.faviconSymbol, 15);
        }
        favicon->set_size_request(16, 16);
        favicon->set_valign(Gtk::Align::CENTER);
        chip->append(*favicon);
        auto* spacer = Gtk::make_managed<Gtk::Box>();
        spacer->set_hexpand(true);
        spacer->set_size_request(2, -1);
        chip->append(*spacer);
        auto* close = Gtk::make_managed<Gtk::Button>();
        close->add_css_class("sidebar-split-chip-close");
        close->set_child(*Gtk::make_managed<SymbolImage>("xmark", 10));
        close->set_size_request(16, 16);
        close->set_valign(Gtk::Align::CENTER);
        setTooltip(*close, tr("Close Tab"));
        close->signal_clicked().connect([&store, id] { store.requestCloseTab(id); });
        closeButtons.push_back(close);
        chip->append(*close);
        auto select = [&store, id] {
            auto ids = store.splitGroupTabIDs();
            if (std::find(ids.begin(), ids.end(), id) != ids.end())
                store.focusSplitTab(id);
            else
                store.switchTab(id, AccessTime::update);
        };
        auto click = Gtk::GestureClick::create();
        click->set_button(GDK_BUTTON_PRIMARY);
        click->signal_released().connect([select](int, double, double) { select(); });
        chip->add_controller(click);
        auto showMenu = [&store, chip, tab](double x, double y) {
            std::vector<ContextMenuEntry> entries;
            if (!store.isPrivate())
                entries.push_back({tab.isFavorite ? tr("Remove from Favorites") : tr("Add to Favorites"),
                                   [&store, id = tab.id] { store.toggleFavorite(id); },
                                   {}});
            entries.push_back({tab.isPinned ? tr("Unpin Tab") : tr("Pin Tab"),
                               [&store, id = tab.id] { store.togglePin(id); },
                               {}});
            entries.push_back({BrowserCommandTitles::duplicateTab(),
                               [&store, id = tab.id] { store.duplicateTab(id); },
                               {}});
            entries.push_back({tr("Remove from Split View"),
                               [&store, id = tab.id] {
                                   store.removeTabFromSplit(id,
                                                            BrowserStore::RemovedTabFocus::keepFocusInGroup);
                               },
                               {}});
            entries.push_back({tr("Close Tab"), [&store, id = tab.id] { store.requestCloseTab(id); }, {}});
            popUpContextMenu(*chip, x, y, std::move(entries), "split-chip-menu");
        };
        auto menu = Gtk::GestureClick::create();
        menu->set_button(GDK_BUTTON_SECONDARY);
        menu->signal_pressed().connect([showMenu, menu](int, double x, double y) {
            // The chip's own menu, not the group's.
            menu->set_state(Gtk::EventSequenceState::CLAIMED);
            showMenu(x, y);
        });
        chip->add_controller(menu);
        // Return keeps the keyboard on the tab's chip, which the group's
        // redraw for the new active pane makes anew.
        handleItemKeys(
            *chip,
            [&context, id, select] {
                if (context.store.activeTabID() != id)
                    context.state.splitChipKeepingFocus = id;
                select();
            },
            showMenu);
        if (context.state.splitChipKeepingFocus == id) {
            context.state.splitChipKeepingFocus.reset();
            chip->signal_map().connect(sigc::track_obj([chip] { chip->grab_focus(); }, *chip));
        }
        trackHover(*chip, [chip](bool inside) { setCssClass(*chip, "hovered", inside); });
        setTabDragSource(*chip, id);
        group->append(*chip);
    }
    // Every chip's close button shows while the pointer is over the group,
    // a chip's own while the keyboard is in the chip.
    auto keyboardIn = std::make_shared<std::vector<bool>>(closeButtons.size(), false);
    auto showCloseButtons = [group, closeButtons, keyboardIn, &context] {
        const bool hovered = context.state.isHoveringSplitGroup;
        setCssClass(*group, "hovered", hovered);
        for (std::size_t i = 0; i < closeButtons.size(); ++i) {
            auto* close = closeButtons[i];
            const bool shown = hovered || (*keyboardIn)[i];
            close->set_opacity(shown ? 1 : 0);
            close->set_can_target(hovered);
            close->set_visible(true);
            gtk_accessible_update_state(GTK_ACCESSIBLE(close->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, !shown,
                                        -1);
        }
    };
    showCloseButtons();
    // A group made again takes the last one's hover look, for the pointer
    // resting on it, but keeps it only where the pointer is: one made away
    // from it (a folder above deleted) would never hear the pointer leave.
    if (context.state.isHoveringSplitGroup)
        group->add_tick_callback(
            [&context, group, showCloseButtons, frames = 0](const Glib::RefPtr<Gdk::FrameClock>&) mutable {
                // A page made ahead is laid out only once shown: the clock is not
                // kept running for it meanwhile.
                if (group->get_width() == 0)
                    return ++frames < 60;
                // The last group's leave may have come meanwhile and told only it.
                if (group->has_css_class("hovered") && !pointerRestsWithin(*group)) {
                    context.state.isHoveringSplitGroup = false;
                    showCloseButtons();
                }
                return false;
            });
    trackHover(*group, [&context, showCloseButtons](bool inside) {
        context.state.isHoveringSplitGroup = inside;
        showCloseButtons();
    });
    for (std::size_t i = 0; i < closeButtons.size(); ++i) {
        auto focus = Gtk::EventControllerFocus::create();
        auto keyboard = [keyboardIn, i, showCloseButtons](bool in) {
            (*keyboardIn)[i] = in;
            showCloseButtons();
        };
        focus->signal_enter().connect([keyboard] { keyboard(true); });
        focus->signal_leave().connect([keyboard] { keyboard(false); });
        closeButtons[i]->get_parent()->add_controller(focus);
    }
    auto menu = Gtk::GestureClick::create();
    menu->set_button(GDK_BUTTON_SECONDARY);
    menu->signal_pressed().connect([&store, group](int, double x, double y) {
        popUpContextMenu(
            *group, x, y,
            {
                {tr("Split Layout"),
                 {},
                 {
                     {BrowserCommandTitles::splitLayoutHorizontal(),
                      [&store] { store.setSplitLayout(SplitViewLayout::horizontal); },
                      {}},
                     {BrowserCommandTitles::splitLayoutVertical(),
                      [&store] { store.setSplitLayout(SplitViewLayout::vertical); },
                      {}},
                     {BrowserCommandTitles::splitLayoutGrid(),
                      [&store] { store.setSplitLayout(SplitViewLayout::grid); },
                      {}},
                 }},
                {BrowserCommandTitles::closeSplitView(), [&store] { store.closeSplitView(); }, {}},
            },
            "split-group-menu");
    });
    group->add_controller(menu);
    return group;
}

} // namespace orvane::views
