#include "callbacks.h"

void connect_dialogsetup_signals(GladeXML *dialog, gchar *pathname) {
    (void)pathname;
    GtkWidget *dialogsetup = glade_xml_get_widget(dialog, "dialogsetup");
    // Destroying the window, by the window manager or otherwise, ends the dialog phase
    // without saving.
    g_signal_connect(G_OBJECT(dialogsetup), "destroy_event", G_CALLBACK(gtk_main_quit), dialog);
    g_signal_connect(G_OBJECT(dialogsetup), "destroy", G_CALLBACK(gtk_main_quit), nullptr);
}
