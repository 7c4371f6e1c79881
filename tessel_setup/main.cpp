/*
 * Starts the setup program: binds the translation catalogue, starts GTK, builds a search path from
 * the plug-in and working directories, and finds the dialog description there. It then loads its
 * "dialogsetup" tree and lets InitDialogData read the model, which may change the two editable
 * flags. Finally it builds and shows the main dialog and runs the GTK loop. The tree, the
 * description path, the reboot flags and the editable flags are file-wide state that the dialog
 * code reaches through the accessors below. DoReboot only records a request; the reboot command
 * runs after the loop returns, and only when "--reboot" was given as well.
 */
#include "main.h"

#include <glade/glade.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "InitDialog.h"
#include "interface.h"
#include "support.h"
#include "sysroot.h"

namespace {

// Ends in a slash because AddSearchDirectories appends kShortName to it with no separator.
constexpr char kPluginsDirectory[] = "/usr/lib/halvex/doc/plugins/";
constexpr char kShortName[] = "tessel";
constexpr char kDialogRoot[] = "dialogsetup";
// Bounds both the plug-in directory and the description file name; snprintf cuts anything longer.
constexpr size_t kPathBuffer = 260;

GladeXML *dialog = nullptr;
// Kept for the whole run: the other dialogs are loaded from the same file later.
gchar *pathname = nullptr;
// Set only by a first argument of "--reboot"; RequestRebootIfAsked needs both this and reqreboot.
gboolean afterreboot = FALSE;
gboolean reqreboot = FALSE;
// InitDialogData receives these flags' addresses, so create_dialogsetup gets whatever values it
// leaves in them.
gboolean gbEnableControl_1 = FALSE;
gboolean gbEnableControl_2 = FALSE;

// The plug-in directory is searched first, the working directory second. A plug-in directory
// that does not fit its buffer is left out rather than cut into some other directory's name.
void AddSearchDirectories() {
    char DOCPLUGINSPATH[kPathBuffer];
    const char *variable = getenv("DOC_PLUGINS_PATH");
    int n;
    if (variable != nullptr) {
        // snprintf returns the length it would have written, so truncation shows up as n >= 260.
        // For example, a 300-byte variable gives n = 307 once "/tessel" is added.
        n = snprintf(DOCPLUGINSPATH, sizeof DOCPLUGINSPATH, "%s/%s", variable, kShortName);
    } else {
        const std::string plugins = SystemPath(kPluginsDirectory);
        n = snprintf(DOCPLUGINSPATH, sizeof DOCPLUGINSPATH, "%s%s", plugins.c_str(), kShortName);
    }
    // Added before the plug-in directory because add_pixmap_directory prepends, so the directory
    // added last is searched first.
    add_pixmap_directory(".");
    if (n >= 0 && static_cast<size_t>(n) < sizeof DOCPLUGINSPATH)
        add_pixmap_directory(DOCPLUGINSPATH);
    else
        LogWarning("plug-in directory of %d bytes is longer than %zu; not searched\n", n,
             sizeof DOCPLUGINSPATH - 1);
}

void SetUpTranslation() {
    const std::string localeDir = SystemPath(PACKAGE_LOCALE_DIR);
    bindtextdomain(TESSEL_TEXT_DOMAIN, localeDir.c_str());
    bind_textdomain_codeset(TESSEL_TEXT_DOMAIN, "UTF-8");
    textdomain(TESSEL_TEXT_DOMAIN);
}

void RequestRebootIfAsked() {
    LogWarning("begin afterreboot && reqreboot %d = %d\n", afterreboot ? 1 : 0, reqreboot ? 1 : 0);
    // The spawn is synchronous and happens only after gtk_main has returned.
    if (afterreboot && reqreboot)
        g_spawn_command_line_sync("cv_reboot 4", nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

gpointer getdialogroot() { return dialog; }

// Lets code other than tessel_setup_main install the tree and flags that getdialogroot and the two
// GetEnableControl accessors return.
void SetDialogRoot(gpointer tree, gboolean vdmEditable, gboolean rdpEditable) {
    dialog = static_cast<GladeXML *>(tree);
    gbEnableControl_1 = vdmEditable;
    gbEnableControl_2 = rdpEditable;
}

// Only records the request; the reboot itself is decided after the dialog loop in
// tessel_setup_main.
void DoReboot() { reqreboot = TRUE; }

gboolean GetEnableControlvnc() { return gbEnableControl_1; }

gboolean GetEnableControlrdp() { return gbEnableControl_2; }

int tessel_setup_main(int argc, char *argv[]) {
    SetUpTranslation();
    gtk_set_locale();
    gtk_init(&argc, &argv);
    // Must come before find_pixmap_file below, which only searches directories already added.
    AddSearchDirectories();

    char gladename[kPathBuffer];
    // Gives "tessel_setup.glade".
    snprintf(gladename, sizeof gladename, "%s_setup.glade", kShortName);
    pathname = find_pixmap_file(gladename);
    if (pathname == nullptr) {
        LogWarning("glade =%s \n", gladename);
        // A missing description ends the run with status 0, unlike a load failure, which returns
        // 1.
        return 0;
    }
    LogWarning("begin dialog %d = %s\n", argc, argc > 1 && argv[1] != nullptr ? argv[1] : "(null)");
    // Only the first argument is checked, and the comparison ignores case.
    if (argc > 1 && argv[1] != nullptr && g_ascii_strcasecmp(argv[1], "--reboot") == 0)
        afterreboot = TRUE;

    // Only the "dialogsetup" subtree is built here; pathname stays set so later dialogs can load
    // from the same file.
    dialog = glade_xml_new(pathname, kDialogRoot, nullptr);
    if (dialog == nullptr) {
        LogWarning("%s: cannot load the dialog \"%s\" from this description file\n", pathname,
             kDialogRoot);
        return 1;
    }
    InitDialogData(&gbEnableControl_1, &gbEnableControl_2);
    GtkWidget *dialogsetup =
        create_dialogsetup(dialog, pathname, gbEnableControl_1, gbEnableControl_2);
    if (dialogsetup == nullptr) return 1;  // create_dialogsetup said what is missing
    gtk_widget_show(dialogsetup);
    gtk_main();

    RequestRebootIfAsked();
    return 0;
}
