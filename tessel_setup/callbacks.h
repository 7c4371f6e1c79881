// Signal handlers of the main dialog and their connections.
#ifndef TESSEL_SETUP_CALLBACKS_H
#define TESSEL_SETUP_CALLBACKS_H

#include <glade/glade.h>
#include <gtk/gtk.h>

// Connects the main dialog's signals, in their fixed order, once every widget is filled (so
// that filling them runs no handler). `pathname` is the description file, the user data of
// the handlers that load a further dialog from it.
void connect_dialogsetup_signals(GladeXML *dialog, gchar *pathname);

// Opens the credential rule dialog; `user_data` is the description file's path.
void on_button_rule_clicked(GtkButton *button, gpointer user_data);

#endif
