// Construction of the main settings dialog from its description and the settings model.
#ifndef TESSEL_SETUP_INTERFACE_H
#define TESSEL_SETUP_INTERFACE_H

#include <glade/glade.h>
#include <gtk/gtk.h>

// Fills the main dialog from the model, sets every widget's sensitivity from the two lock
// flags, connects its signals and returns the dialog, not yet shown. Returns null, having
// logged which widget it is, when the description lacks a widget or holds one of another kind;
// nothing is shown then.
// Fills the advanced command (tag) dialog of `dialog` with `gline` (when not null) and makes its
// entry and OK button usable only when the record may be edited. Null, with a warning naming
// the widget, when the tree lacks one.
GtkWidget *create_dialogadvcmd(GladeXML *dialog, gboolean gbEnableControl, gchar *gline);

GtkWidget *create_dialogsetup(GladeXML *dialog, gchar *pathname, gboolean gbEnableControl,
                              gboolean gbEnableControl_2);

// Fills the credential rule dialog from the model and the device's stored network credentials,
// runs the preview once, sets the editing controls' sensitivity from IsEnable() (not from the
// flag) and connects the preview's controls. Returns "dialogrules", not yet shown, or null,
// having logged which widget is missing.
GtkWidget *create_dialogrules(GladeXML *dialog, gboolean gbEnableControl);

#endif
