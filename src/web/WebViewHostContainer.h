#pragma once

#include "models/BrowserTab.h"
#include "models/Uuid.h"
#include "platform/GObjectRef.h"
#include "platform/LifetimeToken.h"
#include "platform/ScopedConnection.h"
#include "platform/ScopedSignalHandler.h"
#include "stores/WebEngineStore.h"
#include "web/BrowserInterfaceInsets.h"

#include <gtkmm/widget.h>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>

namespace orvane {

class WebViewCoordinator;

// A plain container the coordinator puts a tab's web view into. Every child
// fills it; the last child is drawn on top. Hosting happens from an idle
// callback after an allocation with a non-empty size inside a window, since
// GTK forbids re-parenting while it allocates.
//
// The coordinator owns the web views; a host only lends them a place. When
// the host's widget is disposed (however its owner lets go of it) it hands
// every child back unparented first, so a view never keeps a pointer to a
// dead parent and the next host can take it.
class WebViewHostBase : public Gtk::Widget {
public:
    ~WebViewHostBase() override;

    // Unparents every web view and overlay put in here.
    void releaseHostedWidgets();

    // Whether a page that shows has drawn itself opaque over the whole host
    // (see drawnPage): nothing under the host shows then. Asked while the
    // window draws.
    bool showsDrawnPage() const;
    // The picture of the highest such page as this frame draws it, without
    // where it is placed in the host: the node the host's own picture holds.
    // A new reference, or none.
    GskRenderNode* drawnPagePicture() const;

protected:
    explicit WebViewHostBase(const char* typeName);
    // Called from idle once the container sits in a window with a size.
    virtual void host() = 0;
    void scheduleHosting();
    bool canHost() const;

    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void on_unmap() override;
    // From the page on top down to the drawn page, which covers what lies
    // under it.
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

    // The strips at each side that the window's interface covers: the page is
    // laid out beside them, never under them.
    void setObscuredContentInsets(BrowserInterfaceInsets insets);
    BrowserInterfaceInsets obscuredContentInsets() const { return obscuredContentInsets_; }

private:
    // The first web view that shows at `child` or under it, if any.
    static GtkWidget* shownPageFrom(GtkWidget* child);
    // The web view highest in the stack that shows, if any.
    GtkWidget* topPage() const;
    // The page that covers the host in this frame, if any: the one on top
    // once it has drawn, else the one just under it while it shows what it
    // drew on top.
    GtkWidget* drawnPage() const;
    bool drawnOver(GtkWidget* page) const;
    // The page's own picture, without where it is placed: a new reference.
    GskRenderNode* pictureOf(GtkWidget* page) const;

    ScopedConnection pendingHosting_;
    ScopedSignalHandler disposing_;
    // The picture of the page on top the last time it counted as drawn,
    // which is the drawn page's picture while drawnPage finds one.
    mutable GLibPtr<GskRenderNode, gsk_render_node_unref> drawnOnTop_;
    BrowserInterfaceInsets obscuredContentInsets_;
};

// The single-page content area: shows the active tab.
class WebViewHostContainer : public WebViewHostBase {
public:
    WebViewHostContainer();

    // The host's update: makes sure the tab has a loaded web view, then hosts
    // it at the next layout.
    void update(const BrowserTab& tab, WebViewCoordinator& coordinator, const WebEngineStore& store,
                BrowserInterfaceInsets insets);

    std::optional<Uuid> tabID() const { return tabID_; }

protected:
    void host() override;

private:
    std::optional<Uuid> tabID_;
    std::unordered_set<Uuid> excludingTabIDs_;
    WebViewCoordinator* coordinator_ = nullptr;
    LifetimeToken::Observer coordinatorAlive_;
};

// One pane of the split view; reports pointer hover and focuses its tab on a click.
class SplitWebViewHostContainer : public WebViewHostBase {
public:
    SplitWebViewHostContainer();

    void update(const BrowserTab& tab, int paneIndex, WebViewCoordinator& coordinator, WebEngineStore& store,
                BrowserInterfaceInsets insets, std::function<void(bool)> onPaneHoverChange = {});

    bool isPointerInPane() const { return isPointerInPane_; }
    // A press anywhere inside the pane, before the page sees it.
    void commitPaneFocus();
    void reportPaneHover(bool inside);

protected:
    void host() override;

private:
    std::optional<Uuid> tabID_;
    WebViewCoordinator* coordinator_ = nullptr;
    LifetimeToken::Observer coordinatorAlive_;
    std::function<void()> onPaneInteraction_;
    std::function<void(bool)> onPaneHoverChange_;
    bool isPointerInPane_ = false;
};

// The floating mini player's page area: hosts once it is first positioned.
class MiniPlayerHostView : public WebViewHostBase {
public:
    MiniPlayerHostView();
    ~MiniPlayerHostView() override;

    void update(const Uuid& tabID, WebViewCoordinator& coordinator, const WebEngineStore& store);
    bool isPositioned() const { return isPositioned_; }

protected:
    void host() override;

private:
    bool isPositioned_ = false;
    std::function<void()> onPositioned_;
};

} // namespace orvane
