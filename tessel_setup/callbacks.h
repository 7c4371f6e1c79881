// Signal handlers of the main dialog, its saving, and their connections.
#ifndef TESSEL_SETUP_CALLBACKS_H
#define TESSEL_SETUP_CALLBACKS_H

#include <glade/glade.h>
#include <gtk/gtk.h>

// Connects the main dialog's signals, in their fixed order, once every widget is filled (so
// that filling them runs no handler). `pathname` is the description file, the user data of
// the handlers that load a further dialog from it.
void connect_dialogsetup_signals(GladeXML *dialog, gchar *pathname);

// Change handlers: each only marks the dialog changed (makes "applybutton1" sensitive).
// `user_data` is the main dialog's GladeXML tree.
void on_entry_address_changed(GtkEditable *editable, gpointer user_data);
void on_entryport_changed(GtkEditable *editable, gpointer user_data);
void on_entry_username_changed(GtkEditable *editable, gpointer user_data);
void on_entry_password_changed(GtkEditable *editable, gpointer user_data);
void on_entry_domain_changed(GtkEditable *editable, gpointer user_data);
void on_checkbutton_SSL_toggled(GtkToggleButton *togglebutton, gpointer user_data);
void on_checkbutton_autoconn_toggled(GtkToggleButton *togglebutton, gpointer user_data);
void on_checkbutton_prohib_toggled(GtkToggleButton *togglebutton, gpointer user_data);
void on_checkbuttonpersist_toggled(GtkToggleButton *togglebutton, gpointer user_data);
void on_rdpusername_changed(GtkEditable *editable, gpointer user_data);
void on_rdppassword_changed(GtkEditable *editable, gpointer user_data);
void on_rdpdomain_changed(GtkEditable *editable, gpointer user_data);
void on_comboboxcolors_changed(GtkComboBox *combobox, gpointer user_data);
void on_entrywidth_changed(GtkEditable *editable, gpointer user_data);
void on_entryheight_changed(GtkEditable *editable, gpointer user_data);
void on_checkbuttonfit_toggled(GtkToggleButton *togglebutton, gpointer user_data);
void on_comboboxentrysound_changed(GtkComboBox *combobox, gpointer user_data);
void on_checkbuttonsmart_toggled(GtkToggleButton *togglebutton, gpointer user_data);
void on_checkbuttonvideo_toggled(GtkToggleButton *togglebutton, gpointer user_data);
void on_checkbuttonprinters_toggled(GtkToggleButton *togglebutton, gpointer user_data);
void on_checkbuttonport_toggled(GtkToggleButton *togglebutton, gpointer user_data);
void on_checkbuttonclipboard_toggled(GtkToggleButton *togglebutton, gpointer user_data);
void on_checkbuttonstorage_toggled(GtkToggleButton *togglebutton, gpointer user_data);

// Toggle handlers: the widgets that depend on the check button follow its new state, then the
// dialog is marked changed.
void on_checkbuttonadvcmd_toggled(GtkToggleButton *togglebutton, gpointer user_data);
void on_checkbuttonfullscreen_toggled(GtkToggleButton *togglebutton, gpointer user_data);
void on_checkbutton_autologon_toggled(GtkToggleButton *togglebutton, gpointer user_data);
void on_checkbutton_deviceinfo_toggled(GtkToggleButton *togglebutton, gpointer user_data);
void on_Autologon_toggled(GtkToggleButton *togglebutton, gpointer user_data);
void on_vdmlogon_toggled(GtkToggleButton *togglebutton, gpointer user_data);

// Opens the advanced command (tag) dialog, built afresh from the description file named by
// `user_data`, and keeps its text in the command-line state on OK.
void on_buttonadvcmd_clicked(GtkButton *button, gpointer user_data);
// Opens the desktop client's preferences in an editor and waits for it.
void on_button_config_clicked(GtkButton *button, gpointer user_data);

// Copies the main dialog's widgets into the model and writes every record that may be edited
// here, each write followed by a reboot request. Always true.
gboolean SaveDialogData(GladeXML *dialog);
// OK saves and closes, Apply saves, Cancel closes; every response leaves "applybutton1"
// insensitive. `user_data` is the main dialog's GladeXML tree.
void on_dialogsetup_response(GtkDialog *dialog, gint response_id, gpointer user_data);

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
