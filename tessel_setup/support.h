// Search path for the dialog description and its pictures, and widget look-up helpers.
#ifndef TESSEL_SETUP_SUPPORT_H
#define TESSEL_SETUP_SUPPORT_H

#include <libintl.h>

#include <glade/glade.h>
#include <gtk/gtk.h>

// Every user-visible text of the program belongs to this text domain.
#define TESSEL_TEXT_DOMAIN "vexmo_setup"
#define _(String) dgettext(TESSEL_TEXT_DOMAIN, String)

// Logs a diagnostic line at warning level with no log domain, as every message of the program.
void LogWarning(const char *format, ...) G_GNUC_PRINTF(1, 2);

// Prepends a copy of `directory` to the search path: the directory added last is searched first.
void add_pixmap_directory(const gchar *directory);

// The first directory/filename of the search path that exists (any kind of entry), as a new
// string that the caller frees; null when there is none.
gchar *find_pixmap_file(const gchar *filename);

// A pixbuf loaded from the search path, or null (with a warning when the file is missing or
// cannot be loaded). The caller owns the pixbuf.
GdkPixbuf *create_pixbuf(const gchar *filename);

// Sets the picture of the image `widget` from the search path and returns null. A null or empty
// name, or a file not found, returns a new empty image instead and leaves `widget` as it was.
GtkWidget *create_pixmap(GtkWidget *widget, const gchar *filename);

// Sets the picture of the image `widget` from `filename`, with no search.
void change_pixmap(GtkWidget *widget, const gchar *filename);

// The widget stored under `widget_name` on the top of `widget`'s tree, or null with a warning.
GtkWidget *lookup_widget(GtkWidget *widget, const gchar *widget_name);

// Gives every widget of the tree that a label names by its mnemonic, and that has no accessible
// name yet, the label's text as its accessible name (without the trailing colon), so that a
// screen reader announces an entry or a combo box as its label reads.
void name_widgets_after_their_labels(GladeXML *tree);

// Sets the description of every accessibility action named `action_name`.
void glade_set_atk_action_description(AtkAction *action, const gchar *action_name,
                                      const gchar *description);

#endif
