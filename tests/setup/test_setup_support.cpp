// Picture search and widget look-up helpers (linked into the dialog test program, whose
// environment starts GTK).
#include <sys/stat.h>

#include <gtk/gtk.h>

#include "gowned.h"
#include "setup_fixture.h"
#include "support.h"

using namespace setuptest;

namespace {

// Drops a widget that nothing took ownership of.
void Discard(GtkWidget *widget) {
    // Null is accepted so a create function's result can be passed straight in. Sinking first
    // turns a floating reference into an owned one, so the single unref frees the widget whether
    // it was still floating or not.
    if (widget == nullptr) return;
    g_object_ref_sink(widget);
    g_object_unref(widget);
}

std::string Found(const char *name) {
    GText path(find_pixmap_file(name));
    return path ? path.get() : "<none>";
}

// Later directories take precedence: both folders hold both.png, and the answer must be second's
// copy, while first-only.png still falls back to first.
TEST(PictureSearch, LastDirectoryAddedIsSearchedFirst) {
    testenv::TempDir first, second;
    testenv::WriteFile(first / "both.png", "x");
    testenv::WriteFile(second / "both.png", "x");
    testenv::WriteFile(first / "first-only.png", "x");
    // A folder, not a file, under the picture's name.
    ASSERT_EQ(0, mkdir((second / "folder.ico").c_str(), 0755));
    add_pixmap_directory(first.path().c_str());
    add_pixmap_directory(second.path().c_str());
    EXPECT_EQ(second / "both.png", Found("both.png"));
    EXPECT_EQ(first / "first-only.png", Found("first-only.png"));
    EXPECT_EQ(second / "folder.ico", Found("folder.ico")) << "any kind of entry counts";
    EXPECT_EQ("<none>", Found("absent-everywhere.png"));
    // A null name yields null rather than a search.
    EXPECT_EQ(nullptr, find_pixmap_file(nullptr));
}

// Each test gets a fresh folder holding a decodable 5x3 PNG and a text file with a .png name,
// registered with the picture search so tests can ask by bare name.
class PixbufTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No alpha, 8 bits per sample, 5 wide and 3 high; tests check the width of 5 to confirm
        // this picture was the one loaded.
        GdkPixbuf *red = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 5, 3);
        gdk_pixbuf_fill(red, 0xff000000);
        ASSERT_TRUE(gdk_pixbuf_save(red, (dir / "good-5x3.png").c_str(), "png", nullptr, nullptr));
        g_object_unref(red);
        testenv::WriteFile(dir / "broken-5x3.png", "not a picture at all");
        add_pixmap_directory(dir.path().c_str());
    }
    testenv::TempDir dir;
};

// One row per name: whether a pixbuf comes back, the single expected warning, and whether a loader
// error reaches standard error.
struct PixbufCase {
    const char *name;  // null passes a null name
    bool loads;
    const char *warning;  // expected in the log, or null for no warning
    bool loadError;       // a loader error on standard error
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const PixbufCase &c, std::ostream *os) { *os << (c.name ? c.name : "(null)"); }

class CreatePixbufTest : public PixbufTest, public ::testing::WithParamInterface<PixbufCase> {};

TEST_P(CreatePixbufTest, LoadsOrSaysWhy) {
    const PixbufCase &c = GetParam();
    // Warnings go through the log, but the loader failure goes to standard error, so both are
    // captured.
    LogCapture log;
    ::testing::internal::CaptureStderr();
    GdkPixbuf *pixbuf = create_pixbuf(c.name);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.loads, pixbuf != nullptr);
    if (pixbuf != nullptr) {
        EXPECT_EQ(5, gdk_pixbuf_get_width(pixbuf));
        g_object_unref(pixbuf);
    }
    if (c.warning)
        EXPECT_EQ(std::vector<std::string>{c.warning}, log.warnings());
    else
        EXPECT_TRUE(log.warnings().empty()) << log.Joined();
    // The error must carry the full path of the broken file, which shows the search found it
    // before decoding failed.
    const std::string prefix = "Failed to load pixbuf file: " + (dir / "broken-5x3.png") + ": ";
    EXPECT_EQ(c.loadError, err.find(prefix) != std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(
    Names, CreatePixbufTest,
    ::testing::Values(PixbufCase{nullptr, false, nullptr, false},
                      PixbufCase{"", false, nullptr, false},
                      PixbufCase{"good-5x3.png", true, nullptr, false},
                      PixbufCase{"absent.png", false, "Couldn't find pixmap file: absent.png", false},
                      PixbufCase{"broken-5x3.png", false, nullptr, true}),
    [](const auto &info) {
        // Builds each test name from the file name up to its first '-' or '.': "good-5x3.png"
        // gives "good", "absent.png" gives "absent". Null and empty names have no characters to
        // copy, so they get fixed names.
        const char *name = info.param.name;
        if (name == nullptr) return std::string("Null");
        if (*name == '\0') return std::string("Empty");
        std::string id;
        for (const char *p = name; *p && *p != '-' && *p != '.'; ++p) id += *p;
        return id;
    });

TEST_F(PixbufTest, CreatePixmapFillsTheImageItIsGiven) {
    GtkWidget *image = gtk_image_new();
    g_object_ref_sink(image);
    LogCapture log;

    // Filling the given image returns null instead of a new widget.
    EXPECT_EQ(nullptr, create_pixmap(image, "good-5x3.png"));
    ASSERT_EQ(GTK_IMAGE_PIXBUF, gtk_image_get_storage_type(GTK_IMAGE(image)));
    EXPECT_EQ(5, gdk_pixbuf_get_width(gtk_image_get_pixbuf(GTK_IMAGE(image))));
    EXPECT_TRUE(log.warnings().empty()) << log.Joined();

    // Missing or unnamed: a fresh empty image comes back and the given one keeps its picture.
    for (const char *name : {"absent.png", ""}) {
        GtkWidget *other = create_pixmap(image, name);
        ASSERT_TRUE(GTK_IS_IMAGE(other)) << name;
        EXPECT_NE(image, other);
        EXPECT_EQ(GTK_IMAGE_EMPTY, gtk_image_get_storage_type(GTK_IMAGE(other)));
        EXPECT_EQ(GTK_IMAGE_PIXBUF, gtk_image_get_storage_type(GTK_IMAGE(image)));
        // The fresh image has no parent, so Discard frees it.
        Discard(other);
    }
    // Only the missing name warns; the empty name fails silently, as in the create_pixbuf case.
    EXPECT_EQ(std::vector<std::string>{"Couldn't find pixmap file: absent.png"}, log.warnings());

    // change_pixmap takes the path as it is, with no search.
    gtk_image_clear(GTK_IMAGE(image));
    // A bare name is not resolved against the search folders, so the image stays without a pixbuf.
    change_pixmap(image, "good-5x3.png");
    EXPECT_NE(GTK_IMAGE_PIXBUF, gtk_image_get_storage_type(GTK_IMAGE(image)));
    change_pixmap(image, (dir / "good-5x3.png").c_str());
    EXPECT_EQ(GTK_IMAGE_PIXBUF, gtk_image_get_storage_type(GTK_IMAGE(image)));
    // Releases the reference taken by g_object_ref_sink at the start.
    g_object_unref(image);
}

// A window holding a box and a button, a menu attached to the button, and a menu
// that only knows its window through "GladeParentKey".
TEST(LookupWidget, ClimbsToTheTopOfTheTree) {
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget *box = gtk_vbox_new(FALSE, 0);
    GtkWidget *button = gtk_button_new_with_label("b");
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_container_add(GTK_CONTAINER(box), button);
    // The names are stored as object data on the window, so each lookup must climb from its
    // starting widget to the window to find them.
    g_object_set_data(G_OBJECT(window), "button1", button);
    g_object_set_data(G_OBJECT(window), "box1", box);

    GtkWidget *attached = gtk_menu_new();
    GtkWidget *item = gtk_menu_item_new_with_label("i");
    gtk_menu_shell_append(GTK_MENU_SHELL(attached), item);
    // The menu has no parent in the window's tree, so a lookup from item can reach the window only
    // through the menu's attach widget, button.
    gtk_menu_attach_to_widget(GTK_MENU(attached), button, nullptr);
    GtkWidget *loose = gtk_menu_new();
    // loose has neither a parent nor an attach widget; this data entry is its only link to the
    // window.
    g_object_set_data(G_OBJECT(loose), "GladeParentKey", window);

    LogCapture log;
    EXPECT_EQ(button, lookup_widget(button, "button1"));
    EXPECT_EQ(box, lookup_widget(button, "box1"));
    EXPECT_EQ(button, lookup_widget(window, "button1"));
    EXPECT_EQ(button, lookup_widget(item, "button1"));
    EXPECT_EQ(box, lookup_widget(loose, "box1"));
    EXPECT_TRUE(log.warnings().empty()) << log.Joined();
    // An unknown name returns null and logs exactly one warning.
    EXPECT_EQ(nullptr, lookup_widget(button, "nothing"));
    EXPECT_EQ(std::vector<std::string>{"Widget not found: nothing"}, log.warnings());

    gtk_widget_destroy(attached);
    Discard(loose);
    gtk_widget_destroy(window);
}

// A minimal accessible object with three actions, two of them named "press".
struct TestAction {
    // GObject zero-fills instance memory, so all descriptions start as null.
    GObject parent;
    const char *names[3];
    char *descriptions[3];
};
struct TestActionClass {
    GObjectClass parent_class;
};

// The count is fixed at 3 to match the arrays; indexes are not checked, so callers must stay
// within 0 to 2.
gint TestActionCount(AtkAction *) { return 3; }
const gchar *TestActionName(AtkAction *action, gint i) {
    return reinterpret_cast<TestAction *>(action)->names[i];
}
const gchar *TestActionDescription(AtkAction *action, gint i) {
    return reinterpret_cast<TestAction *>(action)->descriptions[i];
}
// Frees the old copy and keeps its own copy, so the object owns every description it holds.
gboolean TestActionSetDescription(AtkAction *action, gint i, const gchar *description) {
    auto *self = reinterpret_cast<TestAction *>(action);
    g_free(self->descriptions[i]);
    self->descriptions[i] = g_strdup(description);
    return TRUE;
}
void TestActionInterfaceInit(gpointer g_iface, gpointer) {
    auto *iface = static_cast<AtkActionIface *>(g_iface);
    iface->get_n_actions = TestActionCount;
    iface->get_name = TestActionName;
    iface->get_description = TestActionDescription;
    iface->set_description = TestActionSetDescription;
}
void TestActionFinalize(GObject *object) {
    // Frees the copies made by TestActionSetDescription; g_free ignores the null slots that were
    // never set.
    for (char *description : reinterpret_cast<TestAction *>(object)->descriptions) g_free(description);
}
void TestActionClassInit(gpointer klass, gpointer) {
    static_cast<GObjectClass *>(klass)->finalize = TestActionFinalize;
}
void TestActionInit(GTypeInstance *instance, gpointer) {
    auto *self = reinterpret_cast<TestAction *>(instance);
    // String literals, so nothing frees them.
    self->names[0] = "press";
    self->names[1] = "release";
    self->names[2] = "press";
}

GType TestActionType() {
    // The type is registered on the first call only, and the static keeps it for later calls. The
    // interface is added before any instance exists.
    static GType type = 0;
    if (type == 0) {
        // Fields in GTypeInfo order: class size, base init and finalize, class init, class
        // finalize, class data, instance size, preallocation count, instance init, value table.
        const GTypeInfo info = {sizeof(TestActionClass), nullptr, nullptr,
                                TestActionClassInit, nullptr,
                                nullptr, sizeof(TestAction), 0,
                                TestActionInit, nullptr};
        type = g_type_register_static(G_TYPE_OBJECT, "TesselSetupTestAction", &info, GTypeFlags(0));
        const GInterfaceInfo action = {TestActionInterfaceInit,
                                       nullptr, nullptr};
        g_type_add_interface_static(type, ATK_TYPE_ACTION, &action);
    }
    return type;
}

// Slots 0 and 2 share the name "press", so both must get the description while "release" at 1
// stays null. A name that matches no slot changes nothing.
TEST(AtkActionDescription, SetsEveryActionOfTheName) {
    GObject *object = static_cast<GObject *>(g_object_new(TestActionType(), nullptr));
    AtkAction *action = ATK_ACTION(object);
    glade_set_atk_action_description(action, "press", "Presses it");
    EXPECT_STREQ("Presses it", atk_action_get_description(action, 0));
    EXPECT_EQ(nullptr, atk_action_get_description(action, 1));
    EXPECT_STREQ("Presses it", atk_action_get_description(action, 2));
    glade_set_atk_action_description(action, "nothing", "unused");
    EXPECT_EQ(nullptr, atk_action_get_description(action, 1));
    g_object_unref(object);
}

}  // namespace
