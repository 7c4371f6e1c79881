/*
 * Builds the main setup dialog, the tag (advanced command) dialog and the credential rule dialog
 * from Glade trees that are already loaded, and fills them from the stored policy records. Each
 * builder first looks up every widget it needs by name from a static table and checks its GTK
 * type, and it returns null before touching anything if one is missing or of the wrong kind. It
 * then fills values, sets sensitivity from the edit locks and from the record's own bytes, and
 * connects signals last. The main dialog reads a VDM connection record and an RDP record; the rule
 * dialog reads the authentication rule plus the device's stored credentials as a sample.
 */
#include "interface.h"

#include <cstdio>

#include "InitDialog.h"
#include "callbacks.h"
#include "gowned.h"
#include "netcred.h"
#include "support.h"
#include "sysroot.h"
#include "utf16field.h"

namespace {

// Loaded through create_pixbuf as the window icon of both dialogs; for the main dialog,
// SetInstalledIcon may replace it afterwards.
constexpr char kIconFile[] = "tessel_icon.ico";
// Passed through SystemPath before loading, and never used directly.
constexpr char kInstalledIcon[] = "/usr/lib/halvex/doc/plugins/tessel/tessel_icon.ico";

// The GTK type each table entry must have: IsOfKind tests it and KindName words the warning.
enum class Kind { Dialog, Entry, CheckButton, Button, Image, TextCombo };

// One pointer per named widget of the main dialog. Only LookUpWidgets fills it, and
// create_dialogsetup value-initialises it, so any field left out of kWidgets stays null.
struct SetupWidgets {
    GtkWidget *dialogsetup, *entry_address, *entryport, *entry_username, *entry_password,
        *entry_domain, *checkbutton_SSL, *checkbutton_autoconn, *checkbutton_prohib,
        *checkbutton_autologon, *checkbutton_deviceinfo, *buttonadvcmd, *button_config,
        *checkbuttonadvcmd, *checkbuttonpersist, *image1, *Autologon, *vdmlogon, *rdpdomain,
        *rdppassword, *rdpusername, *image2, *comboboxcolors, *entrywidth, *entryheight,
        *checkbuttonfullscreen, *checkbuttonfit, *image3, *comboboxentrysound, *image4,
        *checkbuttonsmart, *checkbuttonvideo, *checkbuttonprinters, *checkbuttonport,
        *checkbuttonclipboard, *checkbuttonstorage, *button_rule, *applybutton1;
};

// Pairs a Glade widget name with a pointer to the field it fills, so that one loop can fill every
// field.
struct WidgetSlot {
    const char *name;
    GtkWidget *SetupWidgets::*member;
    Kind kind;
};

// The field name is stringised, so the widget looked up always has the field's spelling; renaming
// a field renames the widget that must exist in the description.
#define SLOT(name, kind) {#name, &SetupWidgets::name, Kind::kind}
// Table order is lookup order: the first missing or mistyped widget stops the lookup and decides
// which warning is logged.
constexpr WidgetSlot kWidgets[] = {
    SLOT(dialogsetup, Dialog),
    SLOT(entry_address, Entry),
    SLOT(entryport, Entry),
    SLOT(entry_username, Entry),
    SLOT(entry_password, Entry),
    SLOT(entry_domain, Entry),
    SLOT(checkbutton_SSL, CheckButton),
    SLOT(checkbutton_autoconn, CheckButton),
    SLOT(checkbutton_prohib, CheckButton),
    SLOT(checkbutton_autologon, CheckButton),
    SLOT(checkbutton_deviceinfo, CheckButton),
    SLOT(buttonadvcmd, Button),
    SLOT(button_config, Button),
    SLOT(checkbuttonadvcmd, CheckButton),
    SLOT(checkbuttonpersist, CheckButton),
    SLOT(image1, Image),
    SLOT(Autologon, CheckButton),
    SLOT(vdmlogon, CheckButton),
    SLOT(rdpdomain, Entry),
    SLOT(rdppassword, Entry),
    SLOT(rdpusername, Entry),
    SLOT(image2, Image),
    SLOT(comboboxcolors, TextCombo),
    SLOT(entrywidth, Entry),
    SLOT(entryheight, Entry),
    SLOT(checkbuttonfullscreen, CheckButton),
    SLOT(checkbuttonfit, CheckButton),
    SLOT(image3, Image),
    SLOT(comboboxentrysound, TextCombo),
    SLOT(image4, Image),
    SLOT(checkbuttonsmart, CheckButton),
    SLOT(checkbuttonvideo, CheckButton),
    SLOT(checkbuttonprinters, CheckButton),
    SLOT(checkbuttonport, CheckButton),
    SLOT(checkbuttonclipboard, CheckButton),
    SLOT(checkbuttonstorage, CheckButton),
    SLOT(button_rule, Button),
    SLOT(applybutton1, Button),
};
#undef SLOT

// For messages: "widget X is not <KindName>".
const char *KindName(Kind kind) {
    switch (kind) {
    case Kind::Dialog: return "a dialog";
    case Kind::Entry: return "an entry";
    case Kind::CheckButton: return "a check button";
    case Kind::Button: return "a button";
    case Kind::Image: return "an image";
    case Kind::TextCombo: return "a text combo box";
    }
    // Reached only by a value outside the enumeration.
    return "of the kind needed";
}

bool IsOfKind(GtkWidget *widget, Kind kind) {
    switch (kind) {
    case Kind::Dialog: return GTK_IS_DIALOG(widget);
    case Kind::Entry: return GTK_IS_ENTRY(widget);
    case Kind::CheckButton: return GTK_IS_CHECK_BUTTON(widget);
    // Any button subclass passes, so a check button would also satisfy a Button slot, but not the
    // reverse.
    case Kind::Button: return GTK_IS_BUTTON(widget);
    case Kind::Image: return GTK_IS_IMAGE(widget);
    case Kind::TextCombo:
        // Text items can only be appended to a combo box over a list.
        return GTK_IS_COMBO_BOX(widget) &&
               GTK_IS_LIST_STORE(gtk_combo_box_get_model(GTK_COMBO_BOX(widget)));
    }
    // Reached only by a value outside the enumeration.
    return false;
}

// Every widget the dialog needs, checked before any is touched: a description that lacks one
// must not leave a half-built dialog behind.
bool LookUpWidgets(GladeXML *dialog, const gchar *pathname, SetupWidgets *widgets) {
    for (const WidgetSlot &slot : kWidgets) {
        GtkWidget *widget = glade_xml_get_widget(dialog, slot.name);
        if (widget == nullptr) {
            g_log(nullptr, G_LOG_LEVEL_WARNING, "%s: the dialog has no widget \"%s\"\n", pathname,
                  slot.name);
            return false;
        }
        if (!IsOfKind(widget, slot.kind)) {
            g_log(nullptr, G_LOG_LEVEL_WARNING, "%s: widget \"%s\" is not %s\n", pathname,
                  slot.name, KindName(slot.kind));
            return false;
        }
        // The field is stored only after both checks pass. On failure the struct holds only the
        // earlier widgets, and the caller discards it.
        widgets->*slot.member = widget;
    }
    return true;
}

void SetSensitive(GtkWidget *widget, bool sensitive) {
    gtk_widget_set_sensitive(widget, sensitive ? TRUE : FALSE);
}

// A change of state emits "toggled" here; that runs no handler only because the builders connect
// signals after filling.
void SetActive(GtkWidget *widget, bool active) {
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), active ? TRUE : FALSE);
}

// A field whose units do not convert leaves the entry's text as the description gives it.
template <size_t N>
void SetEntryText(GtkWidget *entry, const WCHAR16 (&field)[N]) {
    GText text(ReadUtf16Field(field));
    if (text) gtk_entry_set_text(GTK_ENTRY(entry), text.get());
}

// The maximum length is set before the text, so longer stored text is cut: a 200-character user
// name shows its first 130 characters.
template <size_t N>
void SetLimitedEntry(GtkWidget *entry, gint maxLength, bool hidden, const WCHAR16 (&field)[N]) {
    gtk_entry_set_max_length(GTK_ENTRY(entry), maxLength);
    // Only ever hides the text; when hidden is false, the description's own visibility setting
    // stands.
    if (hidden) gtk_entry_set_visibility(GTK_ENTRY(entry), FALSE);
    SetEntryText(entry, field);
}

// Twenty-four bytes hold any 64-bit unsigned long in decimal plus its terminator. For 1024, n is 4
// and "1024" is set; on an error or a cut result the entry keeps its text.
void SetEntryNumber(GtkWidget *entry, unsigned long value) {
    char text[24];
    const int n = snprintf(text, sizeof text, "%lu", value);
    if (n > 0 && static_cast<size_t>(n) < sizeof text) gtk_entry_set_text(GTK_ENTRY(entry), text);
}

// create_pixmap hands back a fresh empty image when the file is missing; it is not wanted here.
void SetPicture(GtkWidget *image, const char *filename) {
    // Sinking takes the floating reference of the returned widget and the unref then frees it, so
    // the extra image is neither shown nor leaked.
    if (GtkWidget *unused = create_pixmap(image, filename)) {
        g_object_ref_sink(unused);
        g_object_unref(unused);
    }
}

// The title depends on the VDM edit lock alone. The pixbuf is released after setting because the
// window keeps its own reference.
void SetTitleAndFirstIcon(const SetupWidgets &w, gboolean gbEnableControl) {
    GtkWindow *window = GTK_WINDOW(w.dialogsetup);
    gtk_window_set_title(window, gbEnableControl
                                     ? _("VDM Client Settings")
                                     : _("VDM Client Settings Settings (Corvane Connection)"));
    if (GdkPixbuf *icon = create_pixbuf(kIconFile)) {
        gtk_window_set_icon(window, icon);
        g_object_unref(icon);
    }
}

// The installed icon, when it loads, replaces the one found on the search path.
void SetInstalledIcon(const SetupWidgets &w) {
    GError *error = nullptr;
    const std::string path = SystemPath(kInstalledIcon);
    // When loading fails, the icon set by SetTitleAndFirstIcon stays.
    if (GdkPixbuf *icon = gdk_pixbuf_new_from_file(path.c_str(), &error)) {
        gtk_window_set_icon(GTK_WINDOW(w.dialogsetup), icon);
        g_object_unref(icon);
    } else {
        // If the loader gave no GError, an empty message is printed.
        g_print("Failed to load pixbuf file:  %s\n", error != nullptr ? error->message : "");
    }
    // The error is freed on either path, since a loader may fill it even when it returns an image.
    if (error != nullptr) g_error_free(error);
}

// The address length is left to the description. User name and domain are capped at 130
// characters; the password at 64 and hidden.
void FillVdmValues(const SetupWidgets &w, const VDMCONNECTIONINFO &conn) {
    SetEntryText(w.entry_address, conn.wszConnectionName);
    SetEntryNumber(w.entryport, conn.wPort);
    SetLimitedEntry(w.entry_username, 130, false, conn.wszUserName);
    SetLimitedEntry(w.entry_password, 64, true, conn.wszPassword);
    SetLimitedEntry(w.entry_domain, 130, false, conn.wszDomain);
    SetActive(w.checkbutton_SSL, conn.bSSL != 0);
    SetActive(w.checkbutton_autoconn, conn.bAutoStart != 0);
    SetActive(w.checkbutton_prohib, conn.bProhibit != 0);
    SetActive(w.checkbutton_autologon, conn.bAutologon != 0);
    SetActive(w.checkbutton_deviceinfo, conn.bPassthrough != 0);
}

void FillPersistAndCommand(const SetupWidgets &w) {
    gboolean persistControl = TRUE;
    // The returned value sets the box, and the value written through persistControl sets whether
    // it can be changed.
    const gboolean persist = GetPolicypersitent(&persistControl);
    SetActive(w.checkbuttonpersist, persist);
    SetSensitive(w.checkbuttonpersist, persistControl);

    // bEnable ticks the box; bEnableControl unlocks both the box and the button.
    const CMDLINE_DATA *cmd = GetPolicycmdline();
    SetActive(w.checkbuttonadvcmd, cmd->bEnable);
    // The button follows the lock, not the check box.
    SetSensitive(w.buttonadvcmd, cmd->bEnableControl);
    SetSensitive(w.checkbuttonadvcmd, cmd->bEnableControl);
}

// Decided by the record's bytes, not by the check buttons.
void SetVdmSensitivity(const SetupWidgets &w, const VDMCONNECTIONINFO &conn, bool editable) {
    // The credential entries need the lock open, auto-logon set and passthrough not exactly 1.
    // With bAutologon 1 and bPassthrough 1 they are greyed while the device-info box stays
    // sensitive. With bPassthrough 2 they stay sensitive, although the box at the SetActive call
    // above shows ticked.
    const bool credentials = editable && conn.bAutologon != 0 && conn.bPassthrough != 1;
    SetSensitive(w.entry_address, editable);
    SetSensitive(w.entryport, editable);
    SetSensitive(w.entry_username, credentials);
    SetSensitive(w.entry_password, credentials);
    SetSensitive(w.entry_domain, credentials);
    SetSensitive(w.checkbutton_deviceinfo, editable && conn.bAutologon != 0);
    SetSensitive(w.checkbutton_SSL, editable);
    SetSensitive(w.checkbutton_autoconn, editable);
    SetSensitive(w.checkbutton_prohib, editable);
    SetSensitive(w.checkbutton_autologon, editable);
    SetSensitive(w.button_config, editable);
}

// Same rule as the VDM part: with bAutomaticLogon 1 and bUseUserInfo52 1 the three entries are
// greyed and vdmlogon stays sensitive; any other nonzero bUseUserInfo52 leaves them editable.
void FillRdpLogon(const SetupWidgets &w, const RDP_DATA &rdp, bool editable) {
    SetLimitedEntry(w.rdpusername, 130, false, rdp.wszUserName);
    SetLimitedEntry(w.rdppassword, 64, true, rdp.wszPassword);
    SetLimitedEntry(w.rdpdomain, 130, false, rdp.wszDomain);
    SetActive(w.Autologon, rdp.bAutomaticLogon != 0);
    SetActive(w.vdmlogon, rdp.bUseUserInfo52 != 0);

    const bool credentials = editable && rdp.bAutomaticLogon != 0 && rdp.bUseUserInfo52 != 1;
    SetSensitive(w.rdpusername, credentials);
    SetSensitive(w.rdppassword, credentials);
    SetSensitive(w.rdpdomain, credentials);
    SetSensitive(w.vdmlogon, editable && rdp.bAutomaticLogon != 0);
    SetSensitive(w.Autologon, editable);
}

// The screen decides which depths are offered; the stored depth picks the item, even one the
// screen does not offer (which then selects nothing).
void FillColours(const SetupWidgets &w, const RDP_DATA &rdp) {
    GtkComboBox *combo = GTK_COMBO_BOX(w.comboboxcolors);
    // A best depth of 8 gives 1 (one item), 16 gives 2 (two items), 24 gives 3 and 32 gives 4
    // (three items each).
    const gint bytesPerPixel = gdk_visual_get_best_depth() / 8;
    gtk_combo_box_append_text(combo, _("256 Colors"));
    if (bytesPerPixel > 1) gtk_combo_box_append_text(combo, _("65535 Colors"));
    if (bytesPerPixel > 1 && bytesPerPixel != 2) gtk_combo_box_append_text(combo, _("True Color"));

    g_print("Page 3 pRDPData->usColorDepth = %d\n", rdp.usColorDepth);
    // A stored depth of 8 gives 0, 16 gives 1, 24 gives 2, and 32 gives 3, clamped to 2; a depth
    // below 8 gives -1, which selects no item.
    gint index = rdp.usColorDepth / 8 - 1;
    if (index > 2) index = 2;
    gtk_combo_box_set_active(combo, index);
    gtk_combo_box_set_add_tearoffs(combo, TRUE);
}

void FillDisplay(const SetupWidgets &w, const RDP_DATA &rdp, bool editable) {
    // Only the value 2 counts as full screen. Width and height are greyed in full screen, and
    // "fit" is offered only then; the toggle handler keeps this later.
    const bool fullScreen = rdp.usResolution == 2;
    SetEntryNumber(w.entrywidth, rdp.uDesktopWidth);
    SetEntryNumber(w.entryheight, rdp.uDesktopHeight);
    SetActive(w.checkbuttonfullscreen, fullScreen);
    SetActive(w.checkbuttonfit, rdp.bFitViewPort != 0);

    SetSensitive(w.comboboxcolors, editable);
    SetSensitive(w.entrywidth, editable && !fullScreen);
    SetSensitive(w.entryheight, editable && !fullScreen);
    SetSensitive(w.checkbuttonfullscreen, editable);
    SetSensitive(w.checkbuttonfit, editable && fullScreen);
}

void FillSoundAndRedirection(const SetupWidgets &w, const RDP_DATA &rdp, bool editable) {
    GtkComboBox *sound = GTK_COMBO_BOX(w.comboboxentrysound);
    gtk_combo_box_append_text(sound, _("Bring to the this computer"));
    gtk_combo_box_append_text(sound, _("Do not play"));
    gtk_combo_box_append_text(sound, _("Leave at remote computer"));
    // uSoundMode is the item index itself, so the order of the three appends must match the stored
    // values.
    gtk_combo_box_set_active(sound, rdp.uSoundMode);

    SetActive(w.checkbuttonprinters, rdp.bLocalPrinters != 0);
    SetActive(w.checkbuttonport, rdp.bLocalPorts != 0);
    SetActive(w.checkbuttonstorage, rdp.bLocalDrives != 0);
    SetActive(w.checkbuttonsmart, rdp.bRedirectSmartCards != 0);
    // Clipboard and video have no fields of their own; they are bits of the first reserved word,
    // tested with their masks.
    SetActive(w.checkbuttonclipboard, (rdp.arReserved[0] & RDP_RESERVED_CLIPBOARD) != 0);
    SetActive(w.checkbuttonvideo, (rdp.arReserved[0] & RDP_RESERVED_VIDEO) != 0);

    // All the sound and redirection controls follow the RDP lock alone, with no dependencies
    // between them.
    for (GtkWidget *widget : {w.comboboxentrysound, w.checkbuttonvideo, w.checkbuttonport,
                              w.checkbuttonstorage, w.checkbuttonsmart, w.checkbuttonclipboard,
                              w.checkbuttonprinters})
        SetSensitive(widget, editable);
}

}  // namespace

// Finds the tag dialog, its entry and its OK button; if any is missing it logs the first absent
// name and returns null. Only the dialog and the entry are type-checked. With the lock closed, the
// text can be read but neither changed nor confirmed.
GtkWidget *create_dialogadvcmd(GladeXML *dialog, gboolean gbEnableControl, gchar *gline) {
    GtkWidget *found[3] = {};
    const char *const names[3] = {"dialogadvcmd", "entryadvcmd", "buttonok"};
    for (int i = 0; i < 3; ++i) {
        // A null tree is reported as a missing first widget.
        found[i] = dialog != nullptr ? glade_xml_get_widget(dialog, names[i]) : nullptr;
        if (found[i] == nullptr) {
            g_log(nullptr, G_LOG_LEVEL_WARNING, "the tag dialog has no widget \"%s\"\n", names[i]);
            return nullptr;
        }
    }
    GtkWidget *advcmd = found[0], *entry = found[1], *ok = found[2];
    if (!GTK_IS_DIALOG(advcmd) || !GTK_IS_ENTRY(entry)) {
        g_log(nullptr, G_LOG_LEVEL_WARNING, "the tag dialog's widgets are not a dialog and an entry\n");
        return nullptr;
    }
    // With a null line, the entry keeps the description's text.
    if (gline != nullptr) gtk_entry_set_text(GTK_ENTRY(entry), gline);
    SetSensitive(entry, gbEnableControl);
    SetSensitive(ok, gbEnableControl);
    name_widgets_after_their_labels(dialog);
    return advcmd;
}

// gbEnableControl locks the VDM part and picks the title; gbEnableControl_2 locks the RDP logon,
// display, sound and redirection parts. Returns null, with nothing changed, when the lookup fails.
GtkWidget *create_dialogsetup(GladeXML *dialog, gchar *pathname, gboolean gbEnableControl,
                              gboolean gbEnableControl_2) {
    SetupWidgets w{};
    if (dialog == nullptr || !LookUpWidgets(dialog, pathname, &w)) return nullptr;
    // Only the connection structs embedded in these two records are read here.
    const auto *vdm = static_cast<const VDMCONNECTIONINFO_POLICY *>(GetPolicyIBData_());
    const auto *rdpRecord = static_cast<const VDICONNECTIONINFORDP_POLICY *>(GetPolicyIRData_());
    const VDMCONNECTIONINFO &conn = vdm->stConn;
    const RDP_DATA &rdp = rdpRecord->stConn.sRDPData;
    const bool vdmEditable = gbEnableControl != FALSE;
    const bool rdpEditable = gbEnableControl_2 != FALSE;

    SetTitleAndFirstIcon(w, gbEnableControl);
    FillVdmValues(w, conn);
    SetInstalledIcon(w);
    SaveIconID(static_cast<int>(conn.dwIconID));
    FillPersistAndCommand(w);
    SetVdmSensitivity(w, conn, vdmEditable);
    // Apply starts insensitive; only the change handlers connected below make it sensitive again.
    SetSensitive(w.applybutton1, false);
    SetPicture(w.image1, "101.ico");
    FillRdpLogon(w, rdp, rdpEditable);
    SetPicture(w.image2, "monitor_rgb.ico");
    FillColours(w, rdp);
    FillDisplay(w, rdp, rdpEditable);
    SetPicture(w.image3, "loudspeaker2.ico");
    SetPicture(w.image4, "PCI-card.ico");
    FillSoundAndRedirection(w, rdp, rdpEditable);
    name_widgets_after_their_labels(dialog);
    // Must stay last: connecting earlier would let the SetActive and set-text calls above fire
    // handlers and mark the dialog changed.
    connect_dialogsetup_signals(dialog, pathname);
    return w.dialogsetup;
}

// ---- The credential rule dialog ----

namespace {

// One pointer per named widget of the rule dialog, filled only by LookUpRuleWidgets.
struct RuleWidgets {
    GtkWidget *dialogrules, *imagerule, *entryuser, *entrydomain, *entryuservarsplit, *entrydomvar,
        *entryuservarmerg, *entrydomvarmerg, *entrypassword, *checkbuttonpassword, *buttonrefresh;
};

// Redefined so that names resolve against RuleWidgets; same spelling rule as the main table.
#define SLOT(name, kind) {#name, &RuleWidgets::name, Kind::kind}
struct RuleSlot {
    const char *name;
    GtkWidget *RuleWidgets::*member;
    Kind kind;
};
constexpr RuleSlot kRuleWidgets[] = {
    SLOT(dialogrules, Dialog),
    SLOT(imagerule, Image),
    SLOT(entryuser, Entry),
    SLOT(entrydomain, Entry),
    SLOT(entryuservarsplit, Entry),
    SLOT(entrydomvar, Entry),
    SLOT(entryuservarmerg, Entry),
    SLOT(entrydomvarmerg, Entry),
    SLOT(entrypassword, Entry),
    SLOT(checkbuttonpassword, CheckButton),
    SLOT(buttonrefresh, Button),
};
#undef SLOT

// Unlike LookUpWidgets, a missing widget and one of the wrong type give the same warning, and no
// path is named.
bool LookUpRuleWidgets(GladeXML *dialog, RuleWidgets *widgets) {
    for (const RuleSlot &slot : kRuleWidgets) {
        GtkWidget *widget = glade_xml_get_widget(dialog, slot.name);
        if (widget == nullptr || !IsOfKind(widget, slot.kind)) {
            g_log(nullptr, G_LOG_LEVEL_WARNING, "the rule dialog has no %s \"%s\"\n",
                  KindName(slot.kind), slot.name);
            return false;
        }
        widgets->*slot.member = widget;
    }
    return true;
}

// Text that is already UTF-8 needs no conversion; a null field leaves the entry as the description
// has it.
void SetEntryUtf8(GtkWidget *entry, const char *text) {
    if (text != nullptr) gtk_entry_set_text(GTK_ENTRY(entry), text);
}

// The device's stored credentials are the preview's sample; their password is never shown.
void FillSample(const RuleWidgets &w) {
    // Zero-initialised, so fields the loader leaves unset stay null and are skipped. Freeing
    // afterwards is sound because the entry keeps its own copy of the text.
    NETUI_USERPWDUTF8 credentials{};
    LoadNetworkCredentials(&credentials);
    SetEntryUtf8(w.entryuser, credentials.szUserName);
    SetEntryUtf8(w.entrydomain, credentials.szDomain);
    FreeNetworkCredentials(&credentials);
}

void FillRule(const RuleWidgets &w, const AUTHEN_SCRIPT &rule) {
    SetEntryText(w.entrydomvar, rule.wszDomainFormatIn);
    SetEntryText(w.entrydomvarmerg, rule.wszDomainFormatOut);
    SetEntryText(w.entryuservarsplit, rule.wszNameFormatIn);
    SetEntryText(w.entryuservarmerg, rule.wszNameFormatOut);
    SetEntryText(w.entrypassword, rule.wszPasswordFormatOut);
    // Any nonzero value ticks the rebuilt-password box.
    SetActive(w.checkbuttonpassword, rule.dwReformatPassword != 0);
}

void SetRuleSensitivity(const RuleWidgets &w) {
    // IsEnable is asked once for each widget. The sample user and domain entries are not listed,
    // so they keep the description's sensitivity.
    for (GtkWidget *widget : {w.buttonrefresh, w.entrydomvar, w.entrydomvarmerg, w.entryuservarsplit,
                              w.entryuservarmerg, w.entrypassword, w.checkbuttonpassword})
        gtk_widget_set_sensitive(widget, IsEnable());
}

}  // namespace

GtkWidget *create_dialogrules(GladeXML *dialog, gboolean gbEnableControl) {
    (void)gbEnableControl;  // the rule's own lock decides
    RuleWidgets w{};
    if (dialog == nullptr || !LookUpRuleWidgets(dialog, &w)) return nullptr;
    const auto *record = static_cast<const AUTHEN_SCRIPT_SUBCLASS *>(GetISSOData_());

    FillSample(w);
    if (GdkPixbuf *icon = create_pixbuf(kIconFile)) {
        gtk_window_set_icon(GTK_WINDOW(w.dialogrules), icon);
        g_object_unref(icon);
    }
    SetPicture(w.imagerule, "user1_lock.png");
    FillRule(w, record->stAuthenScript);
    // Runs once so the preview shows on opening. It reads the dialog's entries, so it must follow
    // FillSample and FillRule.
    Test(dialog);
    SetRuleSensitivity(w);
    // Connected last, like the main dialog, so filling runs no handler.
    connect_dialogrules_signals(dialog);
    return w.dialogrules;
}
