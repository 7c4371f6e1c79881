// The install hook as the host drives it: loaded with dlopen, entered with an event number,
// running the real sh, sed and echo on a real VMware configuration under a temporary sysroot.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "hostapi.h"
#include "testenv.h"

namespace {

using testenv::IsolatedHost;
using testenv::RunCommand;
using Texts = std::vector<std::string>;

// The path inside the sysroot that the hook edits.
constexpr char kConfig[] = "/etc/vmware/config";
// Besides the key itself, a line whose key differs only where the pattern has dots goes too:
// that is what sed's pattern says.
constexpr char kOriginal[] =
    "# VMware client\n"
    "mks.x.screenSaverTimeout = 100\n"
    "usb.enable = TRUE\n"
    "mksAxBscreenSaverTimeout = 7\n"
    "mks.x.screenSaverTimeout=3\n"
    "pref.x = 1\n";
// kOriginal with all three matching lines removed and no new line appended.
constexpr char kWithoutKey[] = "# VMware client\nusb.enable = TRUE\npref.x = 1\n";
// Event 1 reads subclass 5 and then subclass 25, in that order, whether or not either record is
// stored.
const Texts kDisplayReads = {"read class=101 subclass=5 size=4096 flags=15",
                             "read class=101 subclass=25 size=2048 flags=12"};

template <typename Case>
    requires requires(const Case &c) { c.name; }
// GoogleTest prints a failing parameter with PrintTo; this prints the case name instead of raw
// bytes for any case type that has one.
void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

using HookFunction = int (*)(DWORD, void *, DWORD, HWND);

// The hook library, opened as the host opens it.
class Hook {
public:
    // RTLD_NOW binds every symbol at load, so an unresolved one fails here; a null handle leaves
    // entry_ null and SetUp reports dlerror.
    Hook() : handle_(dlopen(TESSEL_REGISTRY_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {
        if (handle_) entry_ = reinterpret_cast<HookFunction>(dlsym(handle_, "ProcessPlugsInReg"));
    }
    ~Hook() {
        if (handle_) dlclose(handle_);
    }
    bool loaded() const { return entry_ != nullptr; }
    // The class is always TESSEL_CLASS and the window null; calling before loaded() is true would
    // call through a null pointer.
    int operator()(DWORD event, void *param) const { return entry_(TESSEL_CLASS, param, event, nullptr); }

private:
    void *handle_;
    HookFunction entry_ = nullptr;
};

// A Display whose stored is false writes no record at all.
struct Display {
    bool stored;
    DWORD enable;
    DWORD minutes;
};

void StoreDisplay(DWORD subclass, const Display &display) {
    if (!display.stored) return;
    DISPLAY_SUBCLASS_DATA record{};
    // The length excludes the 12-byte header, as in the other records.
    record.header = {subclass, 0, sizeof record - 12};
    record.bEnable = 1;
    record.dwEnableScreenSaver = display.enable;
    record.dwScreenSaverTime = display.minutes;
    WritePolicy(&record, sizeof record, SYSTEM_CLASS, subclass, POLICY_WRITE);
}

std::vector<std::string> Reads(const IsolatedHost &host) {
    std::vector<std::string> reads;
    for (const std::string &line : host.TraceLines())
        if (line.rfind("read ", 0) == 0) reads.push_back(line.substr(0, line.find(" status=")));
    return reads;
}

class HookTest : public ::testing::Test {
protected:
    // Asserting here stops the test before any hook_ call.
    void SetUp() override { ASSERT_TRUE(hook_.loaded()) << dlerror(); }
    IsolatedHost host_;
    Hook hook_;
};

// --- event 1: the screen-saver timeout -------------------------------------------------------

struct SyncCase {
    const char *name;
    BYTE byte13;
    Display display;   // subclass 5
    Display advanced;  // subclass 25
    std::string config;
};

const Display kNone = {false, 0, 0};

// The timeout is minutes × 60 − 5: 10 gives 595, 0 gives −5, 5 gives 295, 1 gives 55, 2 gives 115.
// When both records exist the advanced one decides, and a disabled one removes the key without
// appending.
const SyncCase kSyncCases[] = {
    {"AdvancedTenMinutes", 1, kNone, {true, 1, 10}, std::string(kWithoutKey) + "mks.x.screenSaverTimeout = 595\n"},
    {"AdvancedZeroMinutes", 1, kNone, {true, 1, 0}, std::string(kWithoutKey) + "mks.x.screenSaverTimeout = -5\n"},
    {"DisplayRecordAlone", 1, {true, 1, 5}, kNone, std::string(kWithoutKey) + "mks.x.screenSaverTimeout = 295\n"},
    {"AdvancedOverridesDisplay", 4, {true, 1, 5}, {true, 1, 1}, std::string(kWithoutKey) + "mks.x.screenSaverTimeout = 55\n"},
    {"AdvancedOffOverridesDisplayOn", 2, {true, 1, 5}, {true, 0, 10}, kWithoutKey},
    {"DisplayOffAlone", 1, {true, 0, 5}, kNone, kWithoutKey},
    {"NoDisplayRecords", 7, kNone, kNone, kWithoutKey},
    {"AnyScreenSaverValueCounts", 1, kNone, {true, 0x100, 2}, std::string(kWithoutKey) + "mks.x.screenSaverTimeout = 115\n"},
    // Minutes × 60 − 5 wraps in 32 bits: the largest delay that fits, the first that does
    // not, and the largest stored value.
    {"LargestDelayThatFits", 1, kNone, {true, 1, 35791394}, std::string(kWithoutKey) + "mks.x.screenSaverTimeout = 2147483635\n"},
    {"FirstDelayThatWraps", 1, kNone, {true, 1, 35791395}, std::string(kWithoutKey) + "mks.x.screenSaverTimeout = -2147483601\n"},
    {"LargestStoredDelay", 1, kNone, {true, 1, 0xFFFFFFFF}, std::string(kWithoutKey) + "mks.x.screenSaverTimeout = -65\n"},
};

class SyncTable : public HookTest, public ::testing::WithParamInterface<SyncCase> {};

TEST_P(SyncTable, RewritesTheKey) {
    const SyncCase &c = GetParam();
    host_.WriteSystemFile(kConfig, kOriginal);
    StoreDisplay(DISPLAY_SUBCLASS_ID, c.display);
    StoreDisplay(DISPLAY_ADVANCED_SUBCLASS_ID, c.advanced);
    // Clearing after the stores leaves only the hook's own reads in the trace.
    host_.ClearTrace();
    BYTE param[64] = {};
    // Any byte with one of its low three bits set, such as 1, 2, 4 or 7, lets event 1 run.
    param[13] = c.byte13;
    EXPECT_EQ(hook_(1, param), 1);
    EXPECT_EQ(host_.ReadSystemFile(kConfig), c.config);
    EXPECT_EQ(Reads(host_), kDisplayReads);
}

INSTANTIATE_TEST_SUITE_P(Event1, SyncTable, ::testing::ValuesIn(kSyncCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct SkipCase {
    const char *name;
    bool nullParam;
    BYTE byte13;
};

const SkipCase kSkipCases[] = {
    {"ByteZero", false, 0},
    {"OnlyBitsOutsideTheLowThree", false, 0xF8},
    {"NoParameterData", true, 0},
};

class SkipTable : public HookTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(SkipTable, ReadsNothingAndLeavesTheFile) {
    const SkipCase &c = GetParam();
    host_.WriteSystemFile(kConfig, kOriginal);
    StoreDisplay(DISPLAY_ADVANCED_SUBCLASS_ID, {true, 1, 10});
    host_.ClearTrace();
    BYTE param[64] = {};
    param[13] = c.byte13;
    EXPECT_EQ(hook_(1, c.nullParam ? nullptr : param), 1);
    EXPECT_EQ(host_.ReadSystemFile(kConfig), kOriginal);
    // An empty trace shows the hook skipped even its reads.
    EXPECT_TRUE(host_.TraceLines().empty());
}

INSTANTIATE_TEST_SUITE_P(Event1, SkipTable, ::testing::ValuesIn(kSkipCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The shell's append creates a missing file; sed's complaint about it changes nothing.
TEST_F(HookTest, MissingConfigGetsTheOneLine) {
    // Writing a placeholder creates the directory while leaving the config itself missing.
    host_.WriteSystemFile("/etc/vmware/.keep", "");
    StoreDisplay(DISPLAY_ADVANCED_SUBCLASS_ID, {true, 1, 10});
    BYTE param[64] = {};
    param[13] = 1;
    EXPECT_EQ(hook_(1, param), 1);
    EXPECT_EQ(host_.ReadSystemFile(kConfig), "mks.x.screenSaverTimeout = 595\n");
}

// Running twice leaves one line: the old one goes before the new one is appended.
TEST_F(HookTest, RepeatedEventKeepsOneLine) {
    host_.WriteSystemFile(kConfig, kOriginal);
    StoreDisplay(DISPLAY_ADVANCED_SUBCLASS_ID, {true, 1, 10});
    BYTE param[64] = {};
    param[13] = 1;
    hook_(1, param);
    // The second run must remove the line the first run appended before adding its own.
    hook_(1, param);
    EXPECT_EQ(host_.ReadSystemFile(kConfig), std::string(kWithoutKey) + "mks.x.screenSaverTimeout = 595\n");
}

// A sysroot that the shell would split or unquote: the commands still reach the one file.
TEST(HookUnderAwkwardSysroot, QuotesThePath) {
    IsolatedHost host;
    testenv::TempDir dir;
    // A space and an apostrophe break any command that leaves the path unquoted or quotes it with
    // single quotes.
    const std::string root = dir / "it's a root";
    // Set before the Hook below is constructed, so the library is loaded with this sysroot in
    // place.
    setenv("TESSEL_SYSROOT", root.c_str(), 1);
    RunCommand("mkdir -p \"" + root + "/etc/vmware\"");
    testenv::WriteFile(root + kConfig, kOriginal);
    StoreDisplay(DISPLAY_ADVANCED_SUBCLASS_ID, {true, 1, 10});
    Hook hook;
    ASSERT_TRUE(hook.loaded());
    BYTE param[64] = {};
    param[13] = 1;
    EXPECT_EQ(hook(1, param), 1);
    EXPECT_EQ(testenv::ReadFile(root + kConfig), std::string(kWithoutKey) + "mks.x.screenSaverTimeout = 595\n");
    // Exactly one entry under the temporary directory shows no stray file was made from a split
    // path.
    EXPECT_EQ(RunCommand("ls -A '" + dir.path() + "'"), "it's a root\n");
}

// --- event 3 and the others --------------------------------------------------------------------

TEST_F(HookTest, Event3DeletesTheFourRecordsInOrder) {
    for (DWORD subclass : {2u, 3u, 4u, 5u}) {
        BYTE record[16] = {};
        WritePolicy(record, sizeof record, TESSEL_CLASS, subclass, POLICY_WRITE);
    }
    INSTALLATION_POLICY_SUBCLASS installation{};
    // The installation record sits in a different class, with TESSEL_CLASS as its subclass, and
    // must survive event 3.
    WritePolicy(&installation, sizeof installation, INSTALLATION_CLASS, TESSEL_CLASS, POLICY_WRITE);
    host_.ClearTrace();
    EXPECT_EQ(hook_(3, nullptr), 1);
    // The four deletes come in ascending subclass order with flags 8.
    EXPECT_EQ(host_.TraceLines(), (Texts{"delete class=1096 subclass=2 size=0 flags=8 status=0 ok",
                                         "delete class=1096 subclass=3 size=0 flags=8 status=0 ok",
                                         "delete class=1096 subclass=4 size=0 flags=8 status=0 ok",
                                         "delete class=1096 subclass=5 size=0 flags=8 status=0 ok"}));
    BYTE buffer[16];
    for (DWORD subclass : {2u, 3u, 4u, 5u})
        EXPECT_EQ(ReadPolicy(buffer, sizeof buffer, TESSEL_CLASS, subclass, POLICY_READ_ALL), 0u) << subclass;
    EXPECT_NE(ReadPolicy(&installation, sizeof installation, INSTALLATION_CLASS, TESSEL_CLASS, POLICY_READ_ALL), 0u);
}

TEST_F(HookTest, Event3WithNothingStoredStillSucceeds) {
    EXPECT_EQ(hook_(3, nullptr), 1);
    // All four deletes are issued even when nothing is stored.
    EXPECT_EQ(host_.TraceLines().size(), 4u);
}

class OtherEvents : public HookTest, public ::testing::WithParamInterface<DWORD> {};

TEST_P(OtherEvents, DoNothing) {
    host_.WriteSystemFile(kConfig, kOriginal);
    StoreDisplay(DISPLAY_ADVANCED_SUBCLASS_ID, {true, 1, 10});
    host_.ClearTrace();
    BYTE param[64] = {};
    // 7 would make event 1 act, so any event that shared its handling would show in the trace or
    // the file.
    param[13] = 7;
    EXPECT_EQ(hook_(GetParam(), param), 1);
    EXPECT_TRUE(host_.TraceLines().empty());
    EXPECT_EQ(host_.ReadSystemFile(kConfig), kOriginal);
}

INSTANTIATE_TEST_SUITE_P(Events, OtherEvents, ::testing::Values(0u, 2u, 4u, 7u, 0xFFFFFFFFu));

// --- what the library exports ------------------------------------------------------------------

// Names and linkage the host looks up; toolchain and sanitizer symbols start with '_'.
std::set<std::string> Exports(const char *library) {
    std::set<std::string> names;
    // nm lists dynamic, defined symbols with demangled names; getline takes the rest of each line
    // so names such as "InstallSettings()" keep their parentheses.
    std::istringstream lines(RunCommand(std::string("nm -DC --defined-only '") + library + "'"));
    for (std::string address, type, name; lines >> address >> type && std::getline(lines >> std::ws, name);)
        if (!name.empty() && name[0] != '_') names.insert(type + " " + name);
    return names;
}

TEST(HookExports, ExactlyTheHostsEntryPoints) {
    EXPECT_EQ(Exports(TESSEL_REGISTRY_LIBRARY),
              (std::set<std::string>{"T ProcessPlugsInReg", "T InstallSettings()", "T UnInstallSettings()",
                                     "B hInstRes_Glob", "T main"}));
}

// --- tessel-host event ---------------------------------------------------------------------------

TEST(EventVerb, SendsTheEventWithByte13) {
    IsolatedHost host;
    host.WriteSystemFile(kConfig, kOriginal);
    StoreDisplay(DISPLAY_ADVANCED_SUBCLASS_ID, {true, 1, 10});
    int status = -1;
    // The program prints the hook's return value, and byte13 1 makes event 1 act.
    EXPECT_EQ(RunCommand(std::string(TESSEL_HOST_PROGRAM) + " event 1 --param-byte13 1", &status),
              "ProcessPlugsInReg(event 1) = 1\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(host.ReadSystemFile(kConfig), std::string(kWithoutKey) + "mks.x.screenSaverTimeout = 595\n");
}

TEST(EventVerb, ByteDefaultsToZero) {
    IsolatedHost host;
    host.WriteSystemFile(kConfig, kOriginal);
    int status = -1;
    // Without --param-byte13 byte 13 is zero, so event 1 is skipped and the file stays as it was.
    EXPECT_EQ(RunCommand(std::string(TESSEL_HOST_PROGRAM) + " event 1", &status), "ProcessPlugsInReg(event 1) = 1\n");
    EXPECT_EQ(host.ReadSystemFile(kConfig), kOriginal);
}

struct BadEvent {
    const char *name;
    const char *arguments;
};

const BadEvent kBadEvents[] = {
    {"NoEvent", ""},
    {"TwoEvents", "1 3"},
    {"NotANumber", "one"},
    {"ByteTooLarge", "1 --param-byte13 256"},
    {"ByteMissing", "1 --param-byte13"},
    {"UnknownOption", "1 --force"},
};

class EventVerbRefuses : public ::testing::TestWithParam<BadEvent> {};

TEST_P(EventVerbRefuses, WithUsageAndNoCall) {
    IsolatedHost host;
    int status = -1;
    const std::string out =
        RunCommand(std::string(TESSEL_HOST_PROGRAM) + " event " + GetParam().arguments + " 2>&1", &status);
    EXPECT_EQ(status, 2) << out;
    EXPECT_NE(out.find("usage: tessel-host event"), std::string::npos) << out;
    // An empty trace shows the store was never touched.
    EXPECT_TRUE(host.TraceLines().empty());
}

INSTANTIATE_TEST_SUITE_P(Arguments, EventVerbRefuses, ::testing::ValuesIn(kBadEvents),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
