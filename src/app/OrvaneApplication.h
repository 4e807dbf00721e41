#pragma once

#include <gtkmm/application.h>

namespace orvane {

// The program's GtkApplication: one instance per user session.
class OrvaneApplication : public Gtk::Application {
public:
    static Glib::RefPtr<OrvaneApplication> create();

protected:
    OrvaneApplication();
    void on_startup() override;
    void on_activate() override;
};

} // namespace orvane
