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

// Copies the rule dialog's controls into the model's rule and writes it to the store, locked or
// not. Requests no reboot. Always TRUE.
gboolean SaveDialogDataRule(GladeXML *dialog);

// The preview: what the rule as the dialog shows it makes of the sample user name and domain.
// Always 1.
int Test(GladeXML *dialog);

// Runs the preview again; `user_data` is the rule dialog's tree.
void on_buttonrefresh_clicked(GtkButton *button, gpointer user_data);

// Connects the rule dialog's signals: the preview's refresh and the rebuilt password's reveal.
void connect_dialogrules_signals(GladeXML *dialog);

#endif
