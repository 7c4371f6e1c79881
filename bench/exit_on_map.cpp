// A GTK module that ends the process when the first window is mapped, so that a whole-process
// run measures start-up up to the moment the user sees something. Loaded with
// GTK_MODULES=/path/to/libexit_on_map.so.
#include <gtk/gtk.h>
#include <unistd.h>

namespace {

gboolean ExitAtFirstMap(GSignalInvocationHint *, guint, const GValue *, gpointer) {
    gdk_flush();
    _exit(0);
}

}  // namespace

extern "C" G_MODULE_EXPORT void gtk_module_init(gint *, gchar ***) {
    // The signal exists once the widget class does; the module may load before any widget.
    g_type_class_ref(GTK_TYPE_WIDGET);
    g_signal_add_emission_hook(g_signal_lookup("map-event", GTK_TYPE_WIDGET), 0, ExitAtFirstMap,
                               nullptr, nullptr);
}
