/*
 * Keeps a process-wide list of directories and resolves a file name to the first of them that
 * holds it. The pixbuf and image helpers are built on that lookup. lookup_widget climbs from a
 * widget to the top of its tree and reads the widget stored there under a name.
 * name_widgets_after_their_labels gives unnamed widgets accessible names taken from their mnemonic
 * labels. Directories must be added before the first lookup, and nothing removes them.
 */
#include "support.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "gowned.h"

void LogWarning(const char *format, ...) {
    va_list args;
    va_start(args, format);
    // Forwards the argument list unchanged to GLib, with a null log domain.
    g_logv(nullptr, G_LOG_LEVEL_WARNING, format, args);
    va_end(args);
}

namespace {

// Owned directory strings, most recently added first. Lives for the whole run.
GList *pixmaps_directories = nullptr;

void WarnMissing(const gchar *filename) {
    g_log(nullptr, G_LOG_LEVEL_WARNING, _("Couldn't find pixmap file: %s"), filename);
}

}  // namespace

void add_pixmap_directory(const gchar *directory) {
    // The list owns the copy, so callers may pass temporary buffers.
    pixmaps_directories = g_list_prepend(pixmaps_directories, g_strdup(directory));
}

gchar *find_pixmap_file(const gchar *filename) {
    if (filename == nullptr) return nullptr;
    for (GList *elem = pixmaps_directories; elem != nullptr; elem = elem->next) {
        // For example, directory "." and name "tessel_setup.glade" give "./tessel_setup.glade".
        // The first path that exists is returned for the caller to free, and each rejected
        // candidate is freed here.
        gchar *pathname = g_strconcat(static_cast<const gchar *>(elem->data), G_DIR_SEPARATOR_S,
                                      filename, nullptr);
        if (g_file_test(pathname, G_FILE_TEST_EXISTS)) return pathname;
        g_free(pathname);
    }
    return nullptr;
}

GdkPixbuf *create_pixbuf(const gchar *filename) {
    if (filename == nullptr || filename[0] == '\0') return nullptr;
    GText pathname(find_pixmap_file(filename));
    if (!pathname) {
        WarnMissing(filename);
        return nullptr;
    }
    GError *error = nullptr;
    GdkPixbuf *pixbuf = gdk_pixbuf_new_from_file(pathname.get(), &error);
    if (pixbuf == nullptr) {
        fprintf(stderr, "Failed to load pixbuf file: %s: %s\n", pathname.get(),
                error != nullptr ? error->message : "");
        if (error != nullptr) g_error_free(error);
    }
    return pixbuf;
}

GtkWidget *create_pixmap(GtkWidget *widget, const gchar *filename) {
    if (filename == nullptr || filename[0] == '\0') return gtk_image_new();
    GText pathname(find_pixmap_file(filename));
    if (!pathname) {
        WarnMissing(filename);
        return gtk_image_new();
    }
    // On success the return is null, so only a non-null return is a widget the caller must place.
    if (GTK_IS_IMAGE(widget)) gtk_image_set_from_file(GTK_IMAGE(widget), pathname.get());
    return nullptr;
}

void change_pixmap(GtkWidget *widget, const gchar *filename) {
    if (GTK_IS_IMAGE(widget)) gtk_image_set_from_file(GTK_IMAGE(widget), filename);
}

GtkWidget *lookup_widget(GtkWidget *widget, const gchar *widget_name) {
    // Menus lead to the widget they are attached to, others to their parent, and a widget with
    // neither falls back to its "GladeParentKey" data. The loop stops at the first widget with
    // none of these, which is the top. For example, an entry in a box in a window ends at the
    // window.
    for (GtkWidget *parent = nullptr; widget != nullptr; widget = parent) {
        if (GTK_IS_MENU(widget))
            parent = gtk_menu_get_attach_widget(GTK_MENU(widget));
        else
            parent = gtk_widget_get_parent(widget);
        if (parent == nullptr)
            parent = static_cast<GtkWidget *>(g_object_get_data(G_OBJECT(widget), "GladeParentKey"));
        if (parent == nullptr) break;
    }
    GtkWidget *found = nullptr;
    if (widget != nullptr && widget_name != nullptr)
        found = static_cast<GtkWidget *>(g_object_get_data(G_OBJECT(widget), widget_name));
    if (found == nullptr)
        g_log(nullptr, G_LOG_LEVEL_WARNING, "Widget not found: %s", widget_name ? widget_name : "");
    return found;
}

void glade_set_atk_action_description(AtkAction *action, const gchar *action_name,
                                      const gchar *description) {
    const gint n_actions = atk_action_get_n_actions(action);
    for (gint i = 0; i < n_actions; i++) {
        // Every action with a matching name is set, not only the first; g_strcmp0 also tolerates a
        // null action name.
        if (g_strcmp0(atk_action_get_name(action, i), action_name) == 0)
            atk_action_set_description(action, i, description);
    }
}

void name_widgets_after_their_labels(GladeXML *tree) {
    // The empty prefix matches every widget of the tree.
    GList *widgets = tree != nullptr ? glade_xml_get_widget_prefix(tree, "") : nullptr;
    for (GList *l = widgets; l != nullptr; l = l->next) {
        GtkWidget *widget = GTK_WIDGET(l->data);
        AtkObject *accessible = gtk_widget_get_accessible(widget);
        const gchar *current = accessible != nullptr ? atk_object_get_name(accessible) : nullptr;
        // Widgets that already have a non-empty accessible name keep it.
        if (accessible == nullptr || (current != nullptr && *current != '\0')) continue;
        GList *labels = gtk_widget_list_mnemonic_labels(widget);
        // Only the first mnemonic label is used, and only when it is a GtkLabel.
        if (labels != nullptr && GTK_IS_LABEL(labels->data)) {
            GText name(g_strdup(gtk_label_get_text(GTK_LABEL(labels->data))));
            g_strchomp(name.get());
            // For example, "Server:  " becomes "Server:" after g_strchomp and then "Server"; only
            // one colon is removed.
            if (g_str_has_suffix(name.get(), ":")) name.get()[strlen(name.get()) - 1] = '\0';
            // A label whose text is empty after trimming leaves the widget unnamed.
            if (*name != '\0') atk_object_set_name(accessible, name.get());
        }
        g_list_free(labels);
    }
    g_list_free(widgets);
}
