/*
 * Expresses a treatment as CSS classes: those that an earlier treatment may have set are removed,
 * then the chosen one's are added, so repeated calls do not pile up.
 */
#include "views/ui/ButtonTreatment.h"

#include "views/ui/ShellOverlayStyle.h"

namespace orvane::views {

void buttonTreatment(Gtk::Widget& button, ButtonTreatment treatment) {
    installShellOverlayStyle();
    // Has to list each class the switch can add; one missing here would outlive a change of
    // treatment.
    for (const char* cssClass : {"suggested-action", "flat", "orvane-plain", "dim-label", "link"})
        button.remove_css_class(cssClass);
    switch (treatment) {
    case ButtonTreatment::borderedProminent:
        button.add_css_class("suggested-action");
        break;
    // Needs no class: the removal above already leaves the default button look.
    case ButtonTreatment::bordered:
        break;
    case ButtonTreatment::secondaryPlain:
        button.add_css_class("orvane-plain");
        button.add_css_class("dim-label");
        break;
    case ButtonTreatment::link:
        button.add_css_class("link");
        break;
    case ButtonTreatment::borderless:
        button.add_css_class("flat");
        break;
    case ButtonTreatment::plain:
        button.add_css_class("orvane-plain");
        break;
    }
}

} // namespace orvane::views
