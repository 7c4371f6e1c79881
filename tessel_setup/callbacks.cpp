/*
 * Signal handlers for the setup program's main dialog and its two child dialogs, the command-line
 * editor and the credential rule editor. Any edit lights the apply button, and check buttons set
 * which dependent widgets are sensitive. Saving copies the widgets into the model records that
 * InitDialog.cpp loaded and owns, so fields with no widget keep what loading put there. Each
 * record is written only if the store lets this device edit it. connect_dialogsetup_signals must
 * run on the loaded tree before any of this, because every handler takes the tree or the
 * description path as its user data.
 */
#include "callbacks.h"

#include <cstdlib>
#include <initializer_list>
#include <string>

#include "InitDialog.h"
#include "credrule.h"
#include "hostapi.h"
#include "interface.h"
#include "main.h"
#include "support.h"
#include "utf16field.h"

namespace {

// The one widget every change handler makes sensitive and every response of the main dialog makes
// insensitive again.
constexpr char kApplyButton[] = "applybutton1";
// Run through system(), so the shell expands ~ to the running user's home before the editor opens
// the file.
constexpr char kEditorCommand[] = "xedit ~/.vmware/view-preferences";

// The main dialog's tree as a handler receives it; null, with a warning, when it is not one.
GladeXML *TreeOf(gpointer user_data) {
    // A null user_data goes straight to the warning, and so do handlers that were connected
    // without the tree.
    if (user_data != nullptr && GLADE_IS_XML(user_data)) return GLADE_XML(user_data);
    LogWarning("the settings dialog's widget tree is missing\n");
    return nullptr;
}

// A widget of the tree by name, or null with a warning naming it.
GtkWidget *FindWidget(GladeXML *tree, const char *name) {
    // The warning is logged even when the tree itself is null, so a missing tree shows up twice:
    // once from TreeOf and once here.
    GtkWidget *widget = tree != nullptr ? glade_xml_get_widget(tree, name) : nullptr;
    if (widget == nullptr) LogWarning("the settings dialog has no widget \"%s\"\n", name);
    return widget;
}

// True when the tree holds every widget named; otherwise a warning names the first missing one.
bool HasWidgets(GladeXML *tree, std::initializer_list<const char *> names) {
    // Stops at the first missing name, so later names are not looked up or logged.
    if (tree == nullptr) return false;
    for (const char *name : names)
        if (FindWidget(tree, name) == nullptr) return false;
    return true;
}

// The work shared by every change handler; a missing tree or apply button only logs.
void MarkChanged(gpointer user_data) {
    if (GtkWidget *apply = FindWidget(TreeOf(user_data), kApplyButton))
        gtk_widget_set_sensitive(apply, TRUE);
}

// The widgets named follow the check button: the first group is sensitive while it is active,
// the second while it is not. The last toggled button decides, whatever else governs them.
void FollowToggle(GtkToggleButton *togglebutton, gpointer user_data,
                  std::initializer_list<const char *> whenActive,
                  std::initializer_list<const char *> whenInactive) {
    // Every named widget is checked before any is touched, so a tree missing one widget changes
    // nothing at all instead of leaving half the group switched.
    GladeXML *tree = TreeOf(user_data);
    if (!HasWidgets(tree, whenActive) || !HasWidgets(tree, whenInactive) ||
        !HasWidgets(tree, {kApplyButton}))
        return;
    // Example: with fullscreen toggled on, active is TRUE, so checkbuttonfit becomes sensitive and
    // entrywidth and entryheight become insensitive.
    const gboolean active = gtk_toggle_button_get_active(togglebutton);
    for (const char *name : whenActive)
        gtk_widget_set_sensitive(glade_xml_get_widget(tree, name), active);
    for (const char *name : whenInactive)
        gtk_widget_set_sensitive(glade_xml_get_widget(tree, name), !active);
    // A toggle also counts as an edit, the same as in MarkChanged.
    gtk_widget_set_sensitive(glade_xml_get_widget(tree, kApplyButton), TRUE);
}

}  // namespace

// ---- Change handlers ----

void on_entry_address_changed(GtkEditable *, gpointer user_data) { MarkChanged(user_data); }
void on_entryport_changed(GtkEditable *, gpointer user_data) { MarkChanged(user_data); }
void on_entry_username_changed(GtkEditable *, gpointer user_data) { MarkChanged(user_data); }
void on_entry_password_changed(GtkEditable *, gpointer user_data) { MarkChanged(user_data); }
void on_entry_domain_changed(GtkEditable *, gpointer user_data) { MarkChanged(user_data); }
void on_checkbutton_SSL_toggled(GtkToggleButton *, gpointer user_data) { MarkChanged(user_data); }
void on_checkbutton_autoconn_toggled(GtkToggleButton *, gpointer user_data) {
    MarkChanged(user_data);
}
void on_checkbutton_prohib_toggled(GtkToggleButton *, gpointer user_data) {
    MarkChanged(user_data);
}
void on_checkbuttonpersist_toggled(GtkToggleButton *, gpointer user_data) {
    MarkChanged(user_data);
}
void on_rdpusername_changed(GtkEditable *, gpointer user_data) { MarkChanged(user_data); }
void on_rdppassword_changed(GtkEditable *, gpointer user_data) { MarkChanged(user_data); }
void on_rdpdomain_changed(GtkEditable *, gpointer user_data) { MarkChanged(user_data); }
void on_comboboxcolors_changed(GtkComboBox *, gpointer user_data) { MarkChanged(user_data); }
void on_entrywidth_changed(GtkEditable *, gpointer user_data) { MarkChanged(user_data); }
void on_entryheight_changed(GtkEditable *, gpointer user_data) { MarkChanged(user_data); }
void on_checkbuttonfit_toggled(GtkToggleButton *, gpointer user_data) { MarkChanged(user_data); }
void on_comboboxentrysound_changed(GtkComboBox *, gpointer user_data) { MarkChanged(user_data); }
void on_checkbuttonsmart_toggled(GtkToggleButton *, gpointer user_data) { MarkChanged(user_data); }
void on_checkbuttonvideo_toggled(GtkToggleButton *, gpointer user_data) { MarkChanged(user_data); }
void on_checkbuttonprinters_toggled(GtkToggleButton *, gpointer user_data) {
    MarkChanged(user_data);
}
void on_checkbuttonport_toggled(GtkToggleButton *, gpointer user_data) { MarkChanged(user_data); }
void on_checkbuttonclipboard_toggled(GtkToggleButton *, gpointer user_data) {
    MarkChanged(user_data);
}
void on_checkbuttonstorage_toggled(GtkToggleButton *, gpointer user_data) {
    MarkChanged(user_data);
}

// ---- Toggle handlers ----

void on_checkbuttonadvcmd_toggled(GtkToggleButton *togglebutton, gpointer user_data) {
    // The button that opens the command-line editor can be used only while the advanced command
    // line is checked.
    FollowToggle(togglebutton, user_data, {"buttonadvcmd"}, {});
}

void on_checkbuttonfullscreen_toggled(GtkToggleButton *togglebutton, gpointer user_data) {
    // Matches ReadRdpWidgets: full screen saves usResolution 2, where only the fit option matters;
    // otherwise it saves 1 with the typed width and height.
    FollowToggle(togglebutton, user_data, {"checkbuttonfit"}, {"entrywidth", "entryheight"});
}

void on_checkbutton_autologon_toggled(GtkToggleButton *togglebutton, gpointer user_data) {
    // Turning auto logon on makes the three credential entries sensitive even if pass-through is
    // checked, which would otherwise keep them insensitive.
    FollowToggle(togglebutton, user_data,
                 {"checkbutton_deviceinfo", "entry_password", "entry_username", "entry_domain"},
                 {});
}

void on_checkbutton_deviceinfo_toggled(GtkToggleButton *togglebutton, gpointer user_data) {
    // With pass-through the desktop client's builder takes the credentials from the host's
    // credential service, so the typed ones are made insensitive.
    FollowToggle(togglebutton, user_data, {}, {"entry_password", "entry_username", "entry_domain"});
}

void on_Autologon_toggled(GtkToggleButton *togglebutton, gpointer user_data) {
    // The RDP counterpart of auto logon: vdmlogon is saved as bUseUserInfo52 and Autologon as
    // bAutomaticLogon.
    FollowToggle(togglebutton, user_data, {"vdmlogon", "rdpusername", "rdpdomain", "rdppassword"},
                 {});
}

void on_vdmlogon_toggled(GtkToggleButton *togglebutton, gpointer user_data) {
    // Checking vdmlogon makes the three RDP credential entries insensitive, like pass-through does
    // for the desktop ones.
    FollowToggle(togglebutton, user_data, {}, {"rdppassword", "rdpusername", "rdpdomain"});
}

// ---- Buttons that open something ----

void on_buttonadvcmd_clicked(GtkButton *, gpointer user_data) {
    // This handler's user data is the description path, so the main tree comes from getdialogroot
    // instead.
    GladeXML *root = TreeOf(getdialogroot());
    CMDLINE_DATA *cmd = GetstcmdData();
    // The main dialog counts as changed even if the tag dialog is then cancelled.
    if (GtkWidget *apply = FindWidget(root, kApplyButton)) gtk_widget_set_sensitive(apply, TRUE);

    // The description file the child dialog is loaded from afresh, given by the connection table
    // as UserData::Path.
    const auto *pathname = static_cast<const char *>(user_data);
    GladeXML *tree =
        pathname != nullptr ? glade_xml_new(pathname, "dialogadvcmd", nullptr) : nullptr;
    if (tree == nullptr) {
        LogWarning("%s: cannot load the dialog \"dialogadvcmd\"\n", pathname ? pathname : "(null)");
        return;
    }
    // The editor is built from the shared command-line state: whether the record may be edited and
    // the current text.
    GtkWidget *advcmd = create_dialogadvcmd(tree, cmd->bEnableControl, cmd->gline);
    GtkWidget *entry = glade_xml_get_widget(tree, "entryadvcmd");
    if (advcmd != nullptr && entry != nullptr) {
        if (GtkWidget *main = FindWidget(root, "dialogsetup"))
            gtk_window_set_transient_for(GTK_WINDOW(advcmd), GTK_WINDOW(main));
        // gtk_dialog_run blocks in a nested main loop. OK replaces the text only in memory, and
        // the store sees it when the main dialog is saved.
        if (gtk_dialog_run(GTK_DIALOG(advcmd)) == GTK_RESPONSE_OK) {
            g_free(cmd->gline);
            // Copied, because the entry's buffer goes away with the widget destroyed below.
            cmd->gline = g_strdup(gtk_entry_get_text(GTK_ENTRY(entry)));
        }
    }
    // The tree's top-level widgets belong to GTK until destroyed; the tree itself is ours.
    if (GtkWidget *top = glade_xml_get_widget(tree, "dialogadvcmd")) gtk_widget_destroy(top);
    // Done on every path once the tree loaded, whether or not the dialog was built.
    g_object_unref(tree);
}

void on_button_config_clicked(GtkButton *, gpointer user_data) {
    // Marked before the editor runs, because system() blocks this handler until the editor exits.
    MarkChanged(user_data);
    // The editor's outcome is its own business; the dialog blocks until it exits.
    const int status = system(kEditorCommand);
    (void)status;
}

// ---- Saving ----

namespace {

// Gives "" for a missing widget or one that is not an entry, so the UTF-16 writers and strtol
// never get null.
const char *EntryText(GladeXML *tree, const char *name) {
    GtkWidget *widget = glade_xml_get_widget(tree, name);
    const char *text =
        widget != nullptr && GTK_IS_ENTRY(widget) ? gtk_entry_get_text(GTK_ENTRY(widget)) : nullptr;
    return text != nullptr ? text : "";
}

// A missing widget, or one that is not a toggle button, reads as unchecked and saves 0.
BYTE Checked(GladeXML *tree, const char *name) {
    GtkWidget *widget = glade_xml_get_widget(tree, name);
    return widget != nullptr && GTK_IS_TOGGLE_BUTTON(widget) &&
                   gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget))
               ? 1
               : 0;
}

// -1 stands for a missing widget, one that is not a combo box, or nothing selected.
gint ActiveIndex(GladeXML *tree, const char *name) {
    GtkWidget *widget = glade_xml_get_widget(tree, name);
    return widget != nullptr && GTK_IS_COMBO_BOX(widget)
               ? gtk_combo_box_get_active(GTK_COMBO_BOX(widget))
               : -1;
}

// Whatever strtol makes of the text: leading blanks and a sign allowed, no digits give 0.
long Number(GladeXML *tree, const char *name) { return strtol(EntryText(tree, name), nullptr, 10); }

// 0 "256 Colors" -> 8, 1 "65535 Colors" -> 16, 2 "True Color" -> 32, none -> 0.
BYTE ColourDepth(gint index) {
    // Index 2 gives 24, which becomes 32; index 1 gives 16; -1 gives 0.
    const auto depth = static_cast<BYTE>(index * 8 + 8);
    return depth > 16 ? 32 : depth;
}

// The video and clipboard bits are the dialog's; the other six keep what the store held.
BYTE ReservedFlags(BYTE stored, BYTE video, BYTE clipboard) {
    // Clears only the two dialog bits, then sets each one that is checked.
    BYTE flags = stored & static_cast<BYTE>(~(RDP_RESERVED_VIDEO | RDP_RESERVED_CLIPBOARD));
    if (video) flags |= RDP_RESERVED_VIDEO;
    if (clipboard) flags |= RDP_RESERVED_CLIPBOARD;
    return flags;
}

void ReadVdmWidgets(GladeXML *tree, VDMCONNECTIONINFO &conn) {
    WriteUtf16Field(conn.wszConnectionName, EntryText(tree, "entry_address"));
    // Keeps the low 16 bits: "70000" saves 4464, and "-1" saves 65535.
    conn.wPort = static_cast<WORD>(Number(tree, "entryport") & 0xFFFF);
    WriteUtf16Field(conn.wszUserName, EntryText(tree, "entry_username"));
    WriteUtf16Field(conn.wszPassword, EntryText(tree, "entry_password"));
    WriteUtf16Field(conn.wszDomain, EntryText(tree, "entry_domain"));
    // The icon number recorded through SaveIconID, which has no widget of its own.
    conn.dwIconID = static_cast<DWORD>(SaveIconIDData);
    conn.bSSL = Checked(tree, "checkbutton_SSL");
    conn.bAutoStart = Checked(tree, "checkbutton_autoconn");
    conn.bProhibit = Checked(tree, "checkbutton_prohib");
    conn.bAutologon = Checked(tree, "checkbutton_autologon");
    conn.bPassthrough = Checked(tree, "checkbutton_deviceinfo");
}

void ReadRdpWidgets(GladeXML *tree, RDP_DATA &rdp) {
    WriteUtf16Field(rdp.wszUserName, EntryText(tree, "rdpusername"));
    WriteUtf16Field(rdp.wszPassword, EntryText(tree, "rdppassword"));
    WriteUtf16Field(rdp.wszDomain, EntryText(tree, "rdpdomain"));
    // No selection gives -1, stored as 255. The desktop client's builder redirects sound only for
    // 0 to 2, so 255 adds no sound option.
    rdp.uSoundMode = static_cast<BYTE>(ActiveIndex(tree, "comboboxentrysound"));
    rdp.usColorDepth = ColourDepth(ActiveIndex(tree, "comboboxcolors"));
    rdp.uDesktopWidth = static_cast<ULONG>(Number(tree, "entrywidth"));
    rdp.uDesktopHeight = static_cast<ULONG>(Number(tree, "entryheight"));
    rdp.bAutomaticLogon = Checked(tree, "Autologon");
    rdp.bUseUserInfo52 = Checked(tree, "vdmlogon");
    // The same values AppendDisplay reads: 2 gives --fullscreen, and 1 gives -g with width x
    // height.
    rdp.usResolution = Checked(tree, "checkbuttonfullscreen") ? 2 : 1;
    rdp.bFitViewPort = Checked(tree, "checkbuttonfit");
    rdp.bLocalPrinters = Checked(tree, "checkbuttonprinters");
    rdp.bLocalPorts = Checked(tree, "checkbuttonport");
    rdp.bLocalDrives = Checked(tree, "checkbuttonstorage");
    rdp.bRedirectSmartCards = Checked(tree, "checkbuttonsmart");
    // The six stored bits pass through unchanged; only video and clipboard follow the check
    // buttons.
    rdp.arReserved[0] = ReservedFlags(rdp.arReserved[0], Checked(tree, "checkbuttonvideo"),
                                      Checked(tree, "checkbuttonclipboard"));
}

// Every widget read during a save, so that SaveDialogData can check all of them before it changes
// any model record.
const char *const kSavedWidgets[] = {
    "entry_address", "entryport", "entry_username", "entry_password", "entry_domain",
    "checkbutton_SSL", "checkbutton_autoconn", "checkbutton_prohib", "checkbutton_autologon",
    "checkbutton_deviceinfo", "rdpusername", "rdppassword", "rdpdomain", "comboboxentrysound",
    "comboboxcolors", "entrywidth", "entryheight", "Autologon", "vdmlogon", "checkbuttonfullscreen",
    "checkbuttonfit", "checkbuttonprinters", "checkbuttonport", "checkbuttonstorage",
    "checkbuttonsmart", "checkbuttonvideo", "checkbuttonclipboard", "checkbuttonadvcmd",
    "checkbuttonpersist",
};

// Each write is followed by its own DoReboot call, so a save that writes several records calls it
// several times.
void WriteAndRequestReboot(void *record, DWORD size, DWORD subclass) {
    WritePolicy(record, size, TESSEL_CLASS, subclass, POLICY_WRITE);
    DoReboot();
}

void SaveCommandLine(GladeXML *tree) {
    CMDLINE_DATA *cmd = GetstcmdData();
    // Read before the lock test, but used only when the record may be edited. Unchecked deletes
    // the record and checked writes cmd->gline.
    const gboolean enable = Checked(tree, "checkbuttonadvcmd");
    if (!cmd->bEnableControl) return;
    SavePolicycmdline(enable, cmd->gline);
    DoReboot();
}

// Read afresh: another writer may have locked the switch since the dialog was built.
void SavePersist(GladeXML *tree) {
    // The switch's state is read first, and the editable flag fetched next decides whether it is
    // written at all.
    const BYTE persist = Checked(tree, "checkbuttonpersist");
    gboolean editable = TRUE;
    GetPolicypersitent(&editable);
    if (!editable) return;
    ENABLER_SUBCLASS record{};
    record.stEnabler.bEnable = persist;
    WriteAndRequestReboot(&record, sizeof record, PERSIST_SUBCLASS);
}

// Closing ends the dialog phase: the command line goes, the window goes out of sight (the
// reboot utility may run for a while after it), and the main loop ends.
void CloseDialog(GladeXML *tree) {
    // The command-line text is released here, so a later editor needs GetPolicycmdline to load it
    // again.
    CMDLINE_DATA *cmd = GetstcmdData();
    g_free(cmd->gline);
    cmd->gline = nullptr;
    if (GtkWidget *top = glade_xml_get_widget(tree, "dialogsetup")) {
        gtk_widget_hide(top);
        gdk_flush();
    }
    // Ends the main loop; the connected destroy handlers would end it as well if the window is
    // destroyed.
    gtk_main_quit();
}

}  // namespace

// The order of saving is VDM record, RDP record, command line, then persist switch. Always returns
// TRUE, so OK always closes the dialog.
gboolean SaveDialogData(GladeXML *dialog) {
    // A tree that lacks a widget is not saved at all rather than saved from half the widgets.
    for (const char *name : kSavedWidgets)
        if (FindWidget(dialog, name) == nullptr) return TRUE;
    auto *vdm = static_cast<VDMCONNECTIONINFO_POLICY *>(GetPolicyIBData_());
    ReadVdmWidgets(dialog, vdm->stConn);
    // The widgets go into the model even when the record is locked, but only an editable record is
    // written.
    if (GetEnableControlvnc()) WriteAndRequestReboot(vdm, sizeof *vdm, VDM_SUBCLASS);

    auto *rdp = static_cast<VDICONNECTIONINFORDP_POLICY *>(GetPolicyIRData_());
    ReadRdpWidgets(dialog, rdp->stConn.sRDPData);
    // Same as the VDM record, with the RDP editable flag deciding.
    if (GetEnableControlrdp()) WriteAndRequestReboot(rdp, sizeof *rdp, RDP_SUBCLASS);

    SaveCommandLine(dialog);
    SavePersist(dialog);
    return TRUE;
}

// Cancel closes without saving, OK saves and closes, Apply saves and stays open, and any other
// response only resets the apply button.
void on_dialogsetup_response(GtkDialog *, gint response_id, gpointer user_data) {
    GladeXML *tree = TreeOf(user_data);
    if (tree == nullptr) return;
    switch (response_id) {
    case GTK_RESPONSE_CANCEL: CloseDialog(tree); break;
    case GTK_RESPONSE_OK:
        if (SaveDialogData(tree)) CloseDialog(tree);
        break;
    case GTK_RESPONSE_APPLY: SaveDialogData(tree); break;
    default: break;
    }
    // Runs after every response, Cancel included, so the dialog starts out unchanged.
    if (GtkWidget *apply = FindWidget(tree, kApplyButton)) gtk_widget_set_sensitive(apply, FALSE);
}

// ---- Connections ----

namespace {

// Which pointer a handler gets as user data: the main tree, the description path, or null.
enum class UserData { Tree, Path, None };

// One row of the connection table: the widget's name, its signal, the handler and the kind of user
// data.
struct Connection {
    const char *widget;
    const char *signal;
    GCallback handler;
    UserData data;
};

// In this order: a signal shared by two handlers runs them in the order they were connected.
const Connection kConnections[] = {
    {"checkbuttonpersist", "toggled", G_CALLBACK(on_checkbuttonpersist_toggled), UserData::Tree},
    {"dialogsetup", "destroy_event", G_CALLBACK(gtk_main_quit), UserData::Tree},
    {"dialogsetup", "destroy", G_CALLBACK(gtk_main_quit), UserData::None},
    {"dialogsetup", "response", G_CALLBACK(on_dialogsetup_response), UserData::Tree},
    {"entry_address", "changed", G_CALLBACK(on_entry_address_changed), UserData::Tree},
    {"entry_username", "changed", G_CALLBACK(on_entry_username_changed), UserData::Tree},
    {"entry_password", "changed", G_CALLBACK(on_entry_password_changed), UserData::Tree},
    {"entry_domain", "changed", G_CALLBACK(on_entry_domain_changed), UserData::Tree},
    {"entryport", "changed", G_CALLBACK(on_entryport_changed), UserData::Tree},
    {"checkbutton_autoconn", "toggled", G_CALLBACK(on_checkbutton_autoconn_toggled),
     UserData::Tree},
    {"checkbutton_prohib", "toggled", G_CALLBACK(on_checkbutton_prohib_toggled), UserData::Tree},
    {"checkbutton_autologon", "toggled", G_CALLBACK(on_checkbutton_autologon_toggled),
     UserData::Tree},
    {"checkbutton_SSL", "toggled", G_CALLBACK(on_checkbutton_SSL_toggled), UserData::Tree},
    {"checkbutton_deviceinfo", "toggled", G_CALLBACK(on_checkbutton_deviceinfo_toggled),
     UserData::Tree},
    {"Autologon", "toggled", G_CALLBACK(on_Autologon_toggled), UserData::Tree},
    {"vdmlogon", "toggled", G_CALLBACK(on_vdmlogon_toggled), UserData::Tree},
    {"rdpdomain", "changed", G_CALLBACK(on_rdpdomain_changed), UserData::Tree},
    {"rdppassword", "changed", G_CALLBACK(on_rdppassword_changed), UserData::Tree},
    {"rdpusername", "changed", G_CALLBACK(on_rdpusername_changed), UserData::Tree},
    {"comboboxcolors", "changed", G_CALLBACK(on_comboboxcolors_changed), UserData::Tree},
    {"entrywidth", "changed", G_CALLBACK(on_entrywidth_changed), UserData::Tree},
    {"entryheight", "changed", G_CALLBACK(on_entryheight_changed), UserData::Tree},
    {"checkbuttonfullscreen", "toggled", G_CALLBACK(on_checkbuttonfullscreen_toggled),
     UserData::Tree},
    {"checkbuttonfit", "toggled", G_CALLBACK(on_checkbuttonfit_toggled), UserData::Tree},
    {"comboboxentrysound", "changed", G_CALLBACK(on_comboboxentrysound_changed), UserData::Tree},
    {"checkbuttonsmart", "toggled", G_CALLBACK(on_checkbuttonsmart_toggled), UserData::Tree},
    {"checkbuttonvideo", "toggled", G_CALLBACK(on_checkbuttonvideo_toggled), UserData::Tree},
    {"checkbuttonprinters", "toggled", G_CALLBACK(on_checkbuttonprinters_toggled), UserData::Tree},
    {"checkbuttonport", "toggled", G_CALLBACK(on_checkbuttonport_toggled), UserData::Tree},
    {"checkbuttonclipboard", "toggled", G_CALLBACK(on_checkbuttonclipboard_toggled),
     UserData::Tree},
    {"checkbuttonstorage", "toggled", G_CALLBACK(on_checkbuttonstorage_toggled), UserData::Tree},
    {"button_rule", "clicked", G_CALLBACK(on_button_rule_clicked), UserData::Path},
    {"button_config", "clicked", G_CALLBACK(on_button_config_clicked), UserData::Tree},
    {"checkbuttonadvcmd", "toggled", G_CALLBACK(on_checkbuttonadvcmd_toggled), UserData::Tree},
    {"buttonadvcmd", "clicked", G_CALLBACK(on_buttonadvcmd_clicked), UserData::Path},
};

}  // namespace

void connect_dialogsetup_signals(GladeXML *dialog, gchar *pathname) {
    for (const Connection &c : kConnections) {
        GtkWidget *widget = FindWidget(dialog, c.widget);
        if (widget == nullptr) continue;
        // Handlers that open a child dialog get the path, because they load their own tree from
        // the description file.
        gpointer data = c.data == UserData::Tree   ? static_cast<gpointer>(dialog)
                        : c.data == UserData::Path ? static_cast<gpointer>(pathname)
                                                   : nullptr;
        // Never disconnected; each connection lasts as long as its widget.
        g_signal_connect(G_OBJECT(widget), c.signal, c.handler, data);
    }
}

// ---- The credential rule dialog ----

namespace {

// Each rule text entry and the field it is saved to, in the order of saving.
template <size_t N>
void SaveEntry(GladeXML *dialog, const char *name, WCHAR16 (&field)[N]) {
    // Only valid when HasRuleControls has already confirmed the widget is an entry, as
    // SaveDialogDataRule does first.
    GtkWidget *entry = glade_xml_get_widget(dialog, name);
    // The text rule cuts a text that is too long; an entry's text is always valid UTF-8.
    WriteUtf16Field(field, gtk_entry_get_text(GTK_ENTRY(entry)));
}

// The exact controls SaveDialogDataRule writes from; if any one is missing or of another type,
// nothing is saved.
bool HasRuleControls(GladeXML *dialog) {
    for (const char *name : {"entrydomvar", "entrydomvarmerg", "entryuservarsplit",
                             "entryuservarmerg", "entrypassword"}) {
        if (!GTK_IS_ENTRY(glade_xml_get_widget(dialog, name))) return false;
    }
    return GTK_IS_TOGGLE_BUTTON(glade_xml_get_widget(dialog, "checkbuttonpassword"));
}

// A missing widget, or one that is not an entry, is skipped without a warning.
void ShowText(GladeXML *dialog, const char *name, const std::string &text) {
    GtkWidget *widget = glade_xml_get_widget(dialog, name);
    if (GTK_IS_ENTRY(widget)) gtk_entry_set_text(GTK_ENTRY(widget), text.c_str());
}

// Each text is passed through _() for translation; None clears the label.
const char *FormatMessage(FormatProblem problem) {
    switch (problem) {
    case FormatProblem::None: return "";
    // xgettext:no-c-format
    case FormatProblem::UnsupportedConversion: return _("Use only %s, %[...], %c, %*... and %%");
    case FormatProblem::TooManyParts: return _("At most two parts (two conversions without *)");
    // xgettext:no-c-format
    case FormatProblem::UnfinishedSet: return _("A %[ set lacks its closing ]");
    // xgettext:no-c-format
    case FormatProblem::UnfinishedConversion: return _("A % lacks its conversion");
    }
    return "";
}

// Next to the format entry: why the format assigns no part.
void ShowFormatProblem(GladeXML *dialog, const char *label, FormatProblem problem) {
    GtkWidget *widget = glade_xml_get_widget(dialog, label);
    if (GTK_IS_LABEL(widget)) gtk_label_set_text(GTK_LABEL(widget), FormatMessage(problem));
}

// Reads the rule as it stands in the dialog, including the sample user and domain, which are used
// only to preview the rule and are never stored.
RuleTexts RuleFromDialog(GladeXML *dialog) {
    RuleTexts texts;
    texts.user = EntryText(dialog, "entryuser");
    texts.domain = EntryText(dialog, "entrydomain");
    texts.userFormat = EntryText(dialog, "entryuservarsplit");
    texts.domainFormat = EntryText(dialog, "entrydomvar");
    texts.userTemplate = EntryText(dialog, "entryuservarmerg");
    texts.domainTemplate = EntryText(dialog, "entrydomvarmerg");
    texts.passwordTemplate = EntryText(dialog, "entrypassword");
    GtkWidget *check = glade_xml_get_widget(dialog, "checkbuttonpassword");
    texts.rebuildPassword =
        GTK_IS_TOGGLE_BUTTON(check) && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check));
    return texts;
}

// Shows the expanded password in clear text only while the check button is active; otherwise the
// entry hides it.
void on_checkbuttonshowpassword_toggled(GtkToggleButton *button, gpointer user_data) {
    GtkWidget *entry = glade_xml_get_widget(static_cast<GladeXML *>(user_data), "entrypasswordfinal");
    if (GTK_IS_ENTRY(entry))
        gtk_entry_set_visibility(GTK_ENTRY(entry), gtk_toggle_button_get_active(button));
}

}  // namespace

// The rule is edited in a modal child dialog; only OK stores it, while the main dialog's record
// model keeps the result.
void on_button_rule_clicked(GtkButton *button, gpointer user_data) {
    (void)button;
    const auto *path = static_cast<const gchar *>(user_data);
    GladeXML *tree = path != nullptr ? glade_xml_new(path, "dialogrules", nullptr) : nullptr;
    if (tree == nullptr) {
        g_log(nullptr, G_LOG_LEVEL_WARNING, "%s: cannot load the dialog \"dialogrules\"\n",
              path != nullptr ? path : "(no description file)");
        return;
    }
    // Built with TRUE, so the rule dialog always opens editable, whatever the rule's own status.
    GtkWidget *dialog = create_dialogrules(tree, TRUE);
    if (dialog != nullptr) {
        if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK) SaveDialogDataRule(tree);
        // Destroying the dialog widget is enough here; otherwise the tree's top-level is destroyed
        // below.
        gtk_widget_destroy(dialog);
    } else if (GtkWidget *top = glade_xml_get_widget(tree, "dialogrules")) {
        gtk_widget_destroy(top);
    }
    // Frees the tree once the dialog has been handled, whichever way it was built.
    g_object_unref(tree);
}

// Writes into the model rule that GetISSOData_ returns and then stores it, so the main dialog sees
// the same rule afterwards.
gboolean SaveDialogDataRule(GladeXML *dialog) {
    // A description without the controls has nothing to save; half a rule is never written.
    if (dialog == nullptr || !HasRuleControls(dialog)) return TRUE;
    auto *record = static_cast<AUTHEN_SCRIPT_SUBCLASS *>(GetISSOData_());
    AUTHEN_SCRIPT &rule = record->stAuthenScript;
    SaveEntry(dialog, "entrydomvar", rule.wszDomainFormatIn);
    SaveEntry(dialog, "entrydomvarmerg", rule.wszDomainFormatOut);
    SaveEntry(dialog, "entryuservarsplit", rule.wszNameFormatIn);
    SaveEntry(dialog, "entryuservarmerg", rule.wszNameFormatOut);
    SaveEntry(dialog, "entrypassword", rule.wszPasswordFormatOut);
    GtkWidget *check = glade_xml_get_widget(dialog, "checkbuttonpassword");
    // The check button has already been confirmed to be a toggle button by HasRuleControls.
    rule.dwReformatPassword = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check)) ? 1 : 0;
    WritePolicy(record, sizeof *record, AUTHEN_SCRIPT_CLASS, AUTHEN_SCRIPT_SUBCLASS_ID, POLICY_WRITE);
    return TRUE;
}

// Previews the rule without storing it: the split parts, the final user, domain and password, and
// why a format has no part. Always returns 1.
int Test(GladeXML *dialog) {
    if (dialog == nullptr) return 1;
    const RuleTexts texts = RuleFromDialog(dialog);
    // The device values the rule is applied with come from the host.
    const RuleResult result = ApplyRule(texts, HostRuleDevice());
    ShowText(dialog, "entryname1", result.name1);
    ShowText(dialog, "entryname2", result.name2);
    ShowText(dialog, "entrydom1", result.domain1);
    ShowText(dialog, "entrydom2", result.domain2);
    ShowText(dialog, "entryuserfinal", result.user);
    ShowText(dialog, "entrydomfinal", result.domain);
    // The rebuilt password has an entry of its own: the template in "entrypassword" is what OK
    // stores, and must never be replaced by its expansion.
    ShowText(dialog, "entrypasswordfinal", result.password);
    // An empty message clears the label once a format is valid again.
    ShowFormatProblem(dialog, "labeluservarsplitmsg", result.userFormatProblem);
    ShowFormatProblem(dialog, "labeldomvarmsg", result.domainFormatProblem);
    return 1;
}

void on_buttonrefresh_clicked(GtkButton *button, gpointer user_data) {
    (void)button;
    // The refresh button's user data is the rules tree, as connect_dialogrules_signals sets it.
    Test(static_cast<GladeXML *>(user_data));
}

// Both handlers get the rules tree; the show-password button is connected only if the description
// has one.
void connect_dialogrules_signals(GladeXML *dialog) {
    g_signal_connect(G_OBJECT(glade_xml_get_widget(dialog, "buttonrefresh")), "clicked",
                     G_CALLBACK(on_buttonrefresh_clicked), dialog);
    if (GtkWidget *reveal = glade_xml_get_widget(dialog, "checkbuttonshowpassword"))
        g_signal_connect(G_OBJECT(reveal), "toggled", G_CALLBACK(on_checkbuttonshowpassword_toggled),
                         dialog);
}
