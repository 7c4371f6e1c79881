#include "callbacks.h"

// Handlers are connected here, in a fixed order, so that the order in which they run on a
// shared signal does not depend on where each one is written.
void connect_dialogsetup_signals(GladeXML *dialog, gchar *pathname) {
    (void)pathname;  // user data of the handlers that open the tag and rule dialogs
    GtkWidget *dialogsetup = glade_xml_get_widget(dialog, "dialogsetup");
    // Destroying the window, by the window manager or otherwise, ends the dialog phase
    // without saving.
    g_signal_connect(G_OBJECT(dialogsetup), "destroy_event", G_CALLBACK(gtk_main_quit), dialog);
    g_signal_connect(G_OBJECT(dialogsetup), "destroy", G_CALLBACK(gtk_main_quit), nullptr);
}

// ---- The credential rule dialog ----

void on_button_rule_clicked(GtkButton *button, gpointer user_data) {
    (void)button;
    (void)user_data;
}
