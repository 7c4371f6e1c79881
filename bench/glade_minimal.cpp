// The least a libglade program does to show a dialog: load the description file, take the
// root by name and show it.   glade_minimal FILE ROOT
#include <glade/glade.h>
#include <gtk/gtk.h>

#include <cstdio>

int main(int argc, char *argv[]) {
    gtk_init(&argc, &argv);
    if (argc != 3) {
        fprintf(stderr, "usage: glade_minimal FILE ROOT\n");
        return 2;
    }
    GladeXML *tree = glade_xml_new(argv[1], argv[2], nullptr);
    GtkWidget *root = tree != nullptr ? glade_xml_get_widget(tree, argv[2]) : nullptr;
    if (root == nullptr) {
        fprintf(stderr, "glade_minimal: no %s in %s\n", argv[2], argv[1]);
        return 1;
    }
    gtk_widget_show(root);
    gtk_main();
    return 0;
}
