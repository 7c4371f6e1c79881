// The real tessel_setup, started as the host starts it: where it finds its description file,
// what it does without one or with a broken one, the "--reboot" flag and the reboot request,
// the installed layout and the German catalogue.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "testenv.h"

namespace {

const std::string kProgram = TESSEL_SETUP_PROGRAM;
const std::string kStagedPlugin = TESSEL_STAGED_PLUGINS "/tessel";
constexpr char kDefaultPluginDir[] = "/usr/lib/halvex/doc/plugins/tessel";

struct Launch {
    std::vector<std::string> args;
    // Variables to set for the program; a value of nullopt unsets the variable.
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    std::string cwd;
    // What a person does once the window shows; unset, the dialog is closed with Escape.
    std::function<void(const std::string &window)> drive;
};

struct Outcome {
    int status = -1;  // exit status; -1 when it had to be killed
    std::string title;  // of the dialog, when one was shown
    std::string out;
    std::string err;
    bool forced = false;  // the window had to be closed by the test
};

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// The program's visible window, or "" when there is none (yet).
std::string FindWindow() {
    return Trimmed(testenv::RunCommand(
        "xdotool search --onlyvisible --classname '^tessel_setup$' 2>/dev/null | head -n 1"));
}

bool Exited(pid_t pid, int *status) {
    int raw = 0;
    if (waitpid(pid, &raw, WNOHANG) != pid) return false;
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return true;
}

// Starts the program; when its dialog appears, notes the title and drives it or closes it with
// Escape (or by destroying the window if that does not end it); then waits for the program to
// end.
Outcome RunProgram(const Launch &launch) {
    testenv::TempDir logs;
    const std::string out = logs / "out", err = logs / "err";
    const pid_t pid = fork();
    if (pid == 0) {
        if (!launch.cwd.empty() && chdir(launch.cwd.c_str()) != 0) _exit(126);
        for (const auto &[name, value] : launch.env) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(e, 2);
        std::vector<char *> argv{const_cast<char *>(kProgram.c_str())};
        for (const std::string &arg : launch.args) argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        execv(kProgram.c_str(), argv.data());
        _exit(127);
    }
    Outcome outcome;
    const auto start = std::chrono::steady_clock::now();
    std::string window;
    bool exited = false, escaped = false, destroyed = false;
    while (!(exited = Exited(pid, &outcome.status))) {
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if (elapsed > std::chrono::seconds(40)) break;
        if (window.empty() && !(window = FindWindow()).empty()) {
            outcome.title = Trimmed(testenv::RunCommand("xdotool getwindowname " + window));
            if (launch.drive)
                launch.drive(window);
            else
                testenv::RunCommand("xdotool windowfocus --sync " + window + " key Escape 2>/dev/null");
            escaped = true;
        } else if (escaped && !destroyed && elapsed > std::chrono::seconds(20)) {
            testenv::RunCommand("xdotool windowclose " + window + " 2>/dev/null");
            destroyed = outcome.forced = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!exited) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        outcome.status = -1;
    }
    outcome.out = testenv::ReadFile(out);
    outcome.err = testenv::ReadFile(err);
    return outcome;
}

void Copy(const std::string &from, const std::string &to) {
    int status = -1;
    testenv::RunCommand("mkdir -p '" + to + "' && cp -R '" + from + "'/. '" + to + "'", &status);
    ASSERT_EQ(0, status) << from << " -> " << to;
}

// What a directory of the search path holds.
enum class Holds { Nothing, Plugin, Unparseable };

void Fill(const std::string &dir, Holds holds) {
    switch (holds) {
    case Holds::Nothing:
        testenv::RunCommand("mkdir -p '" + dir + "'");
        break;
    case Holds::Plugin:
        Copy(kStagedPlugin, dir);
        break;
    case Holds::Unparseable:
        testenv::RunCommand("mkdir -p '" + dir + "'");
        testenv::WriteFile(dir + "/tessel_setup.glade", "<glade-interface><widget class=\"GtkDialog\"");
        break;
    }
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb.running());
        ASSERT_EQ(0, mkdir(cwd.c_str(), 0755));
        ASSERT_EQ(0, mkdir(bin.c_str(), 0755));
        // Records the reboot requests instead of restarting anything, with how many of the
        // program's windows were still on the screen.
        testenv::WriteFile(bin + "/cv_reboot",
                           "#!/bin/sh\nshown=$(xdotool search --onlyvisible --classname '^tessel_setup$' "
                           "2>/dev/null | wc -l)\necho \"cv_reboot $* windows=$shown\" >> '" +
                               rebootLog + "'\n");
        chmod((bin + "/cv_reboot").c_str(), 0755);
    }
    std::string DefaultDir() const { return host.sysroot() + kDefaultPluginDir; }
    Launch Basic(std::vector<std::string> args = {}) const {
        const char *path = getenv("PATH");
        return Launch{std::move(args),
                      {{"DOC_PLUGINS_PATH", std::nullopt},
                       {"PATH", bin + ":" + (path ? path : "/usr/bin:/bin")}},
                      cwd,
                      {}};
    }

    testenv::IsolatedHost host;
    testenv::Xvfb xvfb{"1024x768x24", false};
    testenv::TempDir dir;
    const std::string cwd = dir / "cwd";
    const std::string bin = dir / "bin";
    const std::string rebootLog = dir / "reboots";
};

// Where the description file is looked for.
struct SearchCase {
    const char *name;
    int pluginsLength;  // DOC_PLUGINS_PATH: -1 unset, 0 a short folder, else "<it>/tessel" has this length
    bool trailingSlash;
    Holds inDefault, inPlugins, inCwd;
    int status;
    bool window;
    const char *message;  // in the log; "%P" stands for the plug-in directory
};

void PrintTo(const SearchCase &c, std::ostream *os) { *os << c.name; }

class SearchPathTest : public ProgramTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SearchPathTest, FindsTheDescriptionFile) {
    const SearchCase &c = GetParam();
    Launch launch = Basic();
    Fill(DefaultDir(), c.inDefault);
    Fill(cwd, c.inCwd);
    std::string pluginDir;
    if (c.pluginsLength >= 0) {
        std::string plugins = dir / "plugins";
        // Long names are made of folders short enough for the file system.
        while (c.pluginsLength > 0 && plugins.size() + 7 < static_cast<size_t>(c.pluginsLength)) {
            const size_t room = c.pluginsLength - 7 - plugins.size();
            plugins += "/" + std::string(std::min<size_t>(room - 1, 200), 'p');
        }
        if (c.pluginsLength > 0) {
            ASSERT_EQ(static_cast<size_t>(c.pluginsLength), plugins.size() + 7);
        }
        const std::string value = plugins + (c.trailingSlash ? "/" : "");
        pluginDir = value + "/tessel";
        Fill(pluginDir, c.inPlugins);
        launch.env.emplace_back("DOC_PLUGINS_PATH", value);
    }
    const Outcome outcome = RunProgram(launch);
    EXPECT_EQ(c.status, outcome.status) << outcome.err;
    EXPECT_EQ(c.window, !outcome.title.empty()) << outcome.title;
    std::string message = c.message;
    if (const size_t at = message.find("%P"); at != std::string::npos) message.replace(at, 2, pluginDir);
    EXPECT_NE(std::string::npos, outcome.err.find(message)) << outcome.err;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SearchPathTest,
    ::testing::Values(
        SearchCase{"UnsetPrefersTheDefaultDirectory", -1, false, Holds::Plugin, Holds::Nothing,
                   Holds::Unparseable, 0, true, "begin dialog 1 = (null)"},
        SearchCase{"UnsetFallsBackToTheWorkingDirectory", -1, false, Holds::Nothing, Holds::Nothing,
                   Holds::Plugin, 0, true, "begin dialog 1 = (null)"},
        SearchCase{"NothingAnywhere", -1, false, Holds::Nothing, Holds::Nothing, Holds::Nothing, 0,
                   false, "glade =tessel_setup.glade \n"},
        SearchCase{"SetPrefersThePluginDirectory", 0, false, Holds::Nothing, Holds::Unparseable,
                   Holds::Plugin, 1, false,
                   "%P/tessel_setup.glade: cannot load the dialog \"dialogsetup\""},
        SearchCase{"SetFallsBackToTheWorkingDirectory", 0, false, Holds::Unparseable, Holds::Nothing,
                   Holds::Plugin, 0, true, "begin dialog 1 = (null)"},
        SearchCase{"SetNeverTriesTheDefault", 0, false, Holds::Plugin, Holds::Nothing, Holds::Nothing,
                   0, false, "glade =tessel_setup.glade \n"},
        SearchCase{"TrailingSlashIsKept", 0, true, Holds::Nothing, Holds::Unparseable, Holds::Plugin,
                   1, false, "//tessel/tessel_setup.glade: cannot load"},
        SearchCase{"LongestDirectoryIsSearched", 259, false, Holds::Nothing, Holds::Unparseable,
                   Holds::Plugin, 1, false, "%P/tessel_setup.glade: cannot load"},
        SearchCase{"LongerDirectoryIsSkipped", 260, false, Holds::Nothing, Holds::Unparseable,
                   Holds::Plugin, 0, true,
                   "plug-in directory of 260 bytes is longer than 259; not searched"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ProgramTest, DescriptionLackingAWidgetShowsNothing) {
    Fill(cwd, Holds::Plugin);
    const std::string glade = cwd + "/tessel_setup.glade";
    std::string text = testenv::ReadFile(glade);
    const size_t at = text.find("id=\"checkbuttonstorage\"");
    ASSERT_NE(std::string::npos, at);
    text.replace(at, 23, "id=\"checkbuttonstorage_\"");
    testenv::WriteFile(glade, text);
    const Outcome outcome = RunProgram(Basic());
    EXPECT_EQ(1, outcome.status) << outcome.err;
    EXPECT_EQ("", outcome.title);
    EXPECT_NE(std::string::npos,
              outcome.err.find("./tessel_setup.glade: the dialog has no widget \"checkbuttonstorage\""))
        << outcome.err;
}

// The first argument, as GTK leaves it, asks for the reboot; with nothing written none runs.
struct RebootCase {
    const char *name;
    std::vector<std::string> args;
    const char *begin;  // the start-up log line
    int flag;
};

void PrintTo(const RebootCase &c, std::ostream *os) { *os << c.name; }

class RebootFlagTest : public ProgramTest, public ::testing::WithParamInterface<RebootCase> {};

TEST_P(RebootFlagTest, FlagIsLoggedAndNothingRebootsWithoutAWrite) {
    const RebootCase &c = GetParam();
    Fill(cwd, Holds::Plugin);
    const Outcome outcome = RunProgram(Basic(c.args));
    EXPECT_EQ(0, outcome.status) << outcome.err;
    EXPECT_EQ("VDM Client Settings", outcome.title);
    EXPECT_NE(std::string::npos, outcome.err.find(std::string(c.begin) + "\n")) << outcome.err;
    EXPECT_NE(std::string::npos,
              outcome.err.find("begin afterreboot && reqreboot " + std::to_string(c.flag) + " = 0\n"))
        << outcome.err;
    EXPECT_EQ("", testenv::ReadFile(rebootLog)) << "cv_reboot ran";
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, RebootFlagTest,
    ::testing::Values(RebootCase{"None", {}, "begin dialog 1 = (null)", 0},
                      RebootCase{"Lower", {"--reboot"}, "begin dialog 2 = --reboot", 1},
                      RebootCase{"Upper", {"--REBOOT"}, "begin dialog 2 = --REBOOT", 1},
                      RebootCase{"Mixed", {"--ReBoOt", "extra"}, "begin dialog 3 = --ReBoOt", 1},
                      RebootCase{"SecondOnly", {"x", "--reboot"}, "begin dialog 3 = x", 0},
                      RebootCase{"Longer", {"--reboot2"}, "begin dialog 2 = --reboot2", 0},
                      // GTK takes its own options out first.
                      RebootCase{"AfterAGtkOption", {"--sync", "--reboot"}, "begin dialog 2 = --reboot", 1}),
    [](const auto &info) { return std::string(info.param.name); });

// The install rules put the description, pictures and catalogue where the program looks:
// run from an empty folder with the sysroot as its root, it finds all of them.
struct InstalledCase {
    const char *name;
    const char *language;  // LANGUAGE, with LC_ALL de_DE.UTF-8 when set
    bool locked;
    const char *title;
};

void PrintTo(const InstalledCase &c, std::ostream *os) { *os << c.name; }

class InstalledTest : public ProgramTest, public ::testing::WithParamInterface<InstalledCase> {};

TEST_P(InstalledTest, TitleIsTranslatedAndEveryPictureFound) {
    const InstalledCase &c = GetParam();
    int status = -1;
    // The data folder's own install script: the rules of `cmake --install --component
    // tessel_setup_data`, without the manifest that parallel runs would all write.
    const std::string log = testenv::RunCommand(
        "env -u DESTDIR '" TESSEL_CMAKE_COMMAND "' -DCMAKE_INSTALL_COMPONENT=tessel_setup_data"
        " '-DCMAKE_INSTALL_PREFIX=" + host.sysroot() + "/usr' -P '" TESSEL_BINARY_DIR
        "/data/cmake_install.cmake' 2>&1", &status);
    ASSERT_EQ(0, status) << log;
    for (const char *file : {"tessel_setup.glade", "tessel_icon.ico", "101.ico", "monitor_rgb.ico",
                             "loudspeaker2.ico", "PCI-card.ico", "user1_lock.png",
                             "de/LC_MESSAGES/vexmo_setup.mo"})
        EXPECT_EQ(0, access((DefaultDir() + "/" + file).c_str(), R_OK)) << file;
    if (c.locked) {
        const std::string store = host.store() + "/device-imposed";
        testenv::RunCommand("mkdir -p '" + store + "'");
        ASSERT_EQ(0, system("'" TESSEL_HOST_TOOL "' impose 1096 2 bSSL=1 >/dev/null"));
    }
    if (c.language != nullptr) {
        ASSERT_NE(std::string::npos, testenv::RunCommand("locale -a").find("de_DE.utf8"))
            << "the German locale is missing: run scripts/setup.sh";
    }

    Launch launch = Basic();
    if (c.language != nullptr) {
        launch.env.emplace_back("LANGUAGE", c.language);
        launch.env.emplace_back("LC_ALL", "de_DE.UTF-8");
    } else {
        launch.env.emplace_back("LANGUAGE", std::nullopt);
        launch.env.emplace_back("LC_ALL", "C");
    }
    const Outcome outcome = RunProgram(launch);
    EXPECT_EQ(0, outcome.status) << outcome.err;
    EXPECT_EQ(c.title, outcome.title);
    EXPECT_EQ(std::string::npos, outcome.err.find("Couldn't find")) << outcome.err;
    EXPECT_EQ(std::string::npos, outcome.err.find("Bilddatei nicht gefunden")) << outcome.err;
    EXPECT_EQ(std::string::npos, outcome.out.find("Failed to load pixbuf file")) << outcome.out;
}

INSTANTIATE_TEST_SUITE_P(
    Languages, InstalledTest,
    ::testing::Values(InstalledCase{"English", nullptr, false, "VDM Client Settings"},
                      InstalledCase{"German", "de", false, "VDM-Client-Einstellungen"},
                      InstalledCase{"GermanLocked", "de", true,
                                    "VDM-Client-Einstellungen (Corvane-Verbindung)"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- A person at the keyboard ----

// Keys as a person presses them, with time for GTK to follow.
void Keys(const std::string &keys) {
    testenv::RunCommand("xdotool key --delay 40 " + keys + " 2>/dev/null");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

void Type(const std::string &text) {
    testenv::RunCommand("xdotool type --delay 20 '" + text + "' 2>/dev/null");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

void Focus(const std::string &window) {
    testenv::RunCommand("xdotool windowfocus --sync " + window + " 2>/dev/null");
}

// The value that `tessel-host show` prints for a field, or "" when it prints none.
std::string ShownField(const std::string &show, const std::string &field) {
    const std::string key = "  " + field + " ";
    const size_t at = show.find(key);
    if (at == std::string::npos) return "";
    const size_t from = show.find_first_not_of(' ', at + key.size());
    return show.substr(from, show.find('\n', from) - from);
}

std::string HostTool(const std::string &arguments, int *status = nullptr) {
    return testenv::RunCommand("'" TESSEL_HOST_TOOL "' " + arguments + " 2>&1", status);
}

// Every page is reached with Ctrl+Page Down and every control by the mnemonic of its label.
// Pages: 1 connection and logon, 2 remote desktop logon, 3 display, 4 sound and devices,
// 5 inventory agent.
void EditEverythingAndPressOk(const std::string &window) {
    Focus(window);
    Keys("alt+e");  // server address
    Type("vdm.corp.example");
    Keys("alt+p");
    Type("8443");
    Keys("alt+l");  // log on automatically, then the credentials it enables
    Keys("alt+u");
    Type("alice");
    Keys("alt+w");
    Type("s3cret");
    Keys("alt+d");
    Type("CORP");
    Keys("ctrl+Page_Down ctrl+Page_Down");
    Keys("alt+f");  // full screen off enables the window size
    Keys("alt+w");
    Type("1280");
    Keys("alt+h");
    Type("720");
    Keys("ctrl+Page_Down");
    Keys("alt+s Down");  // sound: "Do not play"
    Keys("alt+t alt+v");  // local storage and video on
    Keys("ctrl+Page_Down");
    Keys("alt+t alt+e");  // send a tag, and open the tag dialog
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Keys("alt+t");
    Type("lab-7");
    Keys("Return");
    Focus(window);
    Keys("alt+o");
}

TEST_F(ProgramTest, EditedThroughTheKeyboardReachesTheAgentAndTheClients) {
    Fill(cwd, Holds::Plugin);
    HostTool("install");
    host.WriteSystemFile("/etc/ocsinventory-agent/ocsinventory-agent.cfg",
                         "server=http://inventory.example/ocsinventory\nTAG=old\nPERSIST=0;\n");
    Launch launch = Basic({"--reboot"});
    launch.drive = EditEverythingAndPressOk;
    const Outcome outcome = RunProgram(launch);
    EXPECT_EQ(0, outcome.status) << outcome.err;
    EXPECT_FALSE(outcome.forced) << "OK did not end the dialog";
    // Asked for once, when the window had gone.
    EXPECT_EQ("cv_reboot 4 windows=0\n", testenv::ReadFile(rebootLog)) << outcome.err;

    const std::string vdm = HostTool("show --show-secrets 1096 2");
    EXPECT_EQ((std::vector<std::string>{"\"vdm.corp.example\"", "8443", "1", "\"alice\"",
                                        "\"s3cret\"", "\"CORP\"", "1"}),
              (std::vector<std::string>{
                  ShownField(vdm, "stConn.wszConnectionName"), ShownField(vdm, "stConn.wPort"),
                  ShownField(vdm, "stConn.bAutologon"), ShownField(vdm, "stConn.wszUserName"),
                  ShownField(vdm, "stConn.wszPassword"), ShownField(vdm, "stConn.wszDomain"),
                  ShownField(vdm, "stConn.bSSL")}))
        << vdm;
    const std::string rdp = HostTool("show 1096 3");
    EXPECT_EQ((std::vector<std::string>{"1", "1280", "720", "1", "1", "04000000"}),
              (std::vector<std::string>{
                  ShownField(rdp, "stConn.sRDPData.usResolution"),
                  ShownField(rdp, "stConn.sRDPData.uDesktopWidth"),
                  ShownField(rdp, "stConn.sRDPData.uDesktopHeight"),
                  ShownField(rdp, "stConn.sRDPData.uSoundMode"),
                  ShownField(rdp, "stConn.sRDPData.bLocalDrives"),
                  ShownField(rdp, "stConn.sRDPData.arReserved")}))
        << rdp;
    const std::string cmd = HostTool("show 1096 4");
    EXPECT_EQ("\"lab-7\"", ShownField(cmd, "stData.wszcmd")) << cmd;

    // The client vectors carry the edits.
    const std::string argv = HostTool("argv");
    for (const char *expected : {"  -s\n  vdm.corp.example\n", "  --port\n  8443\n", "  -g\n  1280x720\n",
                                 "  -u\n  alice\n", "  -d\n  CORP\n", "  sound:off\n"})
        EXPECT_NE(std::string::npos, argv.find(expected)) << expected << "\n" << argv;
    // The host applies the tag to the agent's configuration.
    int status = -1;
    HostTool("apply 1096 4", &status);
    EXPECT_EQ(0, status);
    EXPECT_NE(std::string::npos,
              host.ReadSystemFile("/etc/ocsinventory-agent/ocsinventory-agent.cfg").find("\nTAG=lab-7\n"))
        << host.ReadSystemFile("/etc/ocsinventory-agent/ocsinventory-agent.cfg");
}

// The reboot request after a run that saved, or did not.
struct SaveRebootCase {
    const char *name;
    std::vector<std::string> args;
    bool lockAll;
    const char *keys;  // pressed on the inventory agent's page
    bool writes;
    const char *reboots;
};

void PrintTo(const SaveRebootCase &c, std::ostream *os) { *os << c.name; }

class SaveRebootTest : public ProgramTest, public ::testing::WithParamInterface<SaveRebootCase> {};

TEST_P(SaveRebootTest, RebootFollowsOnlyAWrite) {
    const SaveRebootCase &c = GetParam();
    Fill(cwd, Holds::Plugin);
    if (c.lockAll) {
        for (const char *record : {"1096 2 bSSL=1", "1096 3 usResolution=2", "1096 4 bEnable=0",
                                   "1096 5 bEnable=0"})
            HostTool(std::string("impose ") + record);
    }
    Launch launch = Basic(c.args);
    const std::string keys = c.keys;
    launch.drive = [keys](const std::string &window) {
        Focus(window);
        // The last page has no mnemonic of its own that clashes with Apply, Cancel or OK.
        Keys("ctrl+Page_Down ctrl+Page_Down ctrl+Page_Down ctrl+Page_Down");
        Keys(keys);
    };
    host.ClearTrace();
    const Outcome outcome = RunProgram(launch);
    EXPECT_EQ(0, outcome.status) << outcome.err;
    EXPECT_FALSE(outcome.forced) << "the keys did not end the dialog";
    bool wrote = false;
    for (const std::string &line : host.TraceLines()) wrote = wrote || line.starts_with("write");
    EXPECT_EQ(c.writes, wrote);
    EXPECT_EQ(c.reboots, testenv::ReadFile(rebootLog)) << outcome.err;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SaveRebootTest,
    ::testing::Values(
        SaveRebootCase{"OkWithTheFlag", {"--reboot"}, false, "alt+o", true, "cv_reboot 4 windows=0\n"},
        SaveRebootCase{"ApplyThenCancelWithTheFlagInMixedCase", {"--ReBoot"}, false,
                       "alt+p alt+a alt+p alt+a alt+c", true, "cv_reboot 4 windows=0\n"},
        SaveRebootCase{"CancelOnly", {"--reboot"}, false, "alt+p alt+c", false, ""},
        SaveRebootCase{"OkWithoutTheFlag", {}, false, "alt+o", true, ""},
        SaveRebootCase{"OkWithEverythingLocked", {"--reboot"}, true, "alt+o", false, ""}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
