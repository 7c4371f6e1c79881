// The desktop client's and the RDP client's vectors as the host gets them from
// GetVDMFromPolicy, on a real X screen, from records in a real store.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "hostapi.h"
#include "tessel_policy.h"
#include "testenv.h"
#include "utf16field.h"
#include "vectors_support.h"

namespace {

using testenv::IsolatedHost;
using testenv::Xvfb;
using namespace vectors;
using Texts = std::vector<std::string>;

// Test cases print as their names.
template <typename Case>
    requires requires(const Case &c) { c.name; }
// Lets gtest show a case by its name in messages.
void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

// These are the desktop entries for the base records, or for no records at all, on the 24-bit
// screen the suite starts: depth 24, fitted full screen, -l, smart cards and local sound.
const Texts kBaseDesktop = {"-a", "24", "--fullscreen", "--fitfullscreen", "-l", "-r", "scard", "-r", "sound:local"};
// This is the RDP vector for the base record: -V, then the layout en-us.
const Texts kViewLogon = {"-V", "-k", "en-us"};

class VdmVectors : public ::testing::Test {
protected:
    // Each suite, including those of the parameterised fixtures derived from this class, starts
    // its own Xvfb in the shared static and stops it after its last test.
    static void SetUpTestSuite() { screen_ = std::make_unique<Xvfb>("1280x1024x24"); }
    static void TearDownTestSuite() { screen_.reset(); }
    // If the screen did not start, every test here fails instead of building without a display.
    void SetUp() override { ASSERT_TRUE(screen_->running()) << "Xvfb did not start"; }

    static inline std::unique_ptr<Xvfb> screen_;
    // Every test gets a fresh isolated host, so records stored in one test are not seen in the
    // next.
    IsolatedHost host_;
};

// --- the vectors for a table of records ---------------------------------------------------

struct VectorCase {
    // vdm and rdp change the base records before they are stored. desktop lists the desktop
    // entries after argv[0], and rdpVector holds the whole RDP vector.
    const char *name;
    std::function<void(VDMCONNECTIONINFO &)> vdm;
    std::function<void(RDP_DATA &)> rdp;
    Texts desktop;
    Texts rdpVector;
};

// The argument order is user, password, domain.
void SetCredentials(VDMCONNECTIONINFO &c, const char *user, const char *password, const char *domain) {
    WriteUtf16Field(c.wszUserName, user);
    WriteUtf16Field(c.wszPassword, password);
    WriteUtf16Field(c.wszDomain, domain);
}

// These leave the base record as it is.
auto NoVdm = [](VDMCONNECTIONINFO &) {};
auto NoRdp = [](RDP_DATA &) {};

// The entry order is -s, -a, the display options, -h and -l, --port, -u -p -d, -q, then the -r
// entries. When usResolution is 1, -g WxH replaces the full-screen pair; bFitViewPort 0 drops
// --fitfullscreen, and usResolution 3 drops both. Depths 32 and 17 are written as 24, while 16, 8
// and 0 pass through. Sound modes 1 and 2 give off and remote, and 3 gives no sound entry.
const VectorCase kVectorCases[] = {
    {"StoredDefaults", NoVdm, NoRdp, kBaseDesktop, kViewLogon},
    {"Window", NoVdm,
     [](RDP_DATA &r) { r.usResolution = 1, r.uDesktopWidth = 1024, r.uDesktopHeight = 768; },
     {"-a", "24", "-g", "1024x768", "-l", "-r", "scard", "-r", "sound:local"}, kViewLogon},
    {"FullScreenNotFitted", NoVdm, [](RDP_DATA &r) { r.bFitViewPort = 0; },
     {"-a", "24", "--fullscreen", "-l", "-r", "scard", "-r", "sound:local"}, kViewLogon},
    {"UnknownResolutionGivesNoDisplayOption", NoVdm, [](RDP_DATA &r) { r.usResolution = 3; },
     {"-a", "24", "-l", "-r", "scard", "-r", "sound:local"}, kViewLogon},
    {"Depth32IsWrittenAs24", NoVdm, [](RDP_DATA &r) { r.usColorDepth = 32; }, kBaseDesktop, kViewLogon},
    {"Depth17IsWrittenAs24", NoVdm, [](RDP_DATA &r) { r.usColorDepth = 17; }, kBaseDesktop, kViewLogon},
    {"Depth16", NoVdm, [](RDP_DATA &r) { r.usColorDepth = 16; },
     {"-a", "16", "--fullscreen", "--fitfullscreen", "-l", "-r", "scard", "-r", "sound:local"}, kViewLogon},
    {"Depth8", NoVdm, [](RDP_DATA &r) { r.usColorDepth = 8; },
     {"-a", "8", "--fullscreen", "--fitfullscreen", "-l", "-r", "scard", "-r", "sound:local"}, kViewLogon},
    {"Depth0", NoVdm, [](RDP_DATA &r) { r.usColorDepth = 0; },
     {"-a", "0", "--fullscreen", "--fitfullscreen", "-l", "-r", "scard", "-r", "sound:local"}, kViewLogon},
    {"ServerProhibitAndPlainConnection",
     [](VDMCONNECTIONINFO &c) {
         WriteUtf16Field(c.wszConnectionName, "vdm.example.org");
         // -h comes from bProhibit and -l from bSSL. Clearing bSSL here drops -l, while
         // EverythingInOrder keeps it and gets both -h and -l.
         c.bProhibit = 1, c.bSSL = 0;
     },
     NoRdp, {"-s", "vdm.example.org", "-a", "24", "--fullscreen", "--fitfullscreen", "-h", "-r", "scard", "-r", "sound:local"},
     kViewLogon},
    // A record this system did not write may fill the field without a NUL; the name stops at
    // the field's end and does not run on into the user name.
    {"ServerFillingItsField",
     [](VDMCONNECTIONINFO &c) {
         for (auto &unit : c.wszConnectionName) unit = 'a';
         // A user name is written after the field so that a name running past the field's end
         // would pick it up. Autologon is off, so x appears nowhere else in the vector.
         WriteUtf16Field(c.wszUserName, "x");
     },
     NoRdp, {"-s", std::string(64, 'a'), "-a", "24", "--fullscreen", "--fitfullscreen", "-l", "-r", "scard", "-r", "sound:local"},
     kViewLogon},
    {"UnconvertibleServerCountsAsEmpty", [](VDMCONNECTIONINFO &c) { c.wszConnectionName[0] = 0xD800; },
     NoRdp, kBaseDesktop, kViewLogon},
    {"Port", [](VDMCONNECTIONINFO &c) { c.wPort = 8443; }, NoRdp,
     {"-a", "24", "--fullscreen", "--fitfullscreen", "-l", "--port", "8443", "-r", "scard", "-r", "sound:local"}, kViewLogon},
    {"HighestPort", [](VDMCONNECTIONINFO &c) { c.wPort = 65535; }, NoRdp,
     {"-a", "24", "--fullscreen", "--fitfullscreen", "-l", "--port", "65535", "-r", "scard", "-r", "sound:local"}, kViewLogon},
    {"CredentialsWithoutAutologonStayOut",
     [](VDMCONNECTIONINFO &c) { SetCredentials(c, "alice", "secret", "CORP"); }, NoRdp, kBaseDesktop, kViewLogon},
    {"AutologonWithoutPassword",
     [](VDMCONNECTIONINFO &c) { SetCredentials(c, "alice", "", "CORP"), c.bAutologon = 1; }, NoRdp,
     {"-a", "24", "--fullscreen", "--fitfullscreen", "-l", "-u", "alice", "-d", "CORP", "-r", "scard", "-r", "sound:local"},
     kViewLogon},
    {"AutologonWithUnconvertibleUser",
     [](VDMCONNECTIONINFO &c) {
         SetCredentials(c, "", "secret", "CORP"), c.bAutologon = 1;
         // The user becomes the unit the case calls unconvertible. The desktop vector then drops
         // -u and its value altogether, unlike the RDP vector, which keeps an empty entry.
         c.wszUserName[0] = 0xDC00;
     },
     NoRdp,
     {"-a", "24", "--fullscreen", "--fitfullscreen", "-l", "-p", "secret", "-d", "CORP", "-r", "scard", "-r", "sound:local"},
     kViewLogon},
    {"AutologonAndAutoStart",
     [](VDMCONNECTIONINFO &c) { SetCredentials(c, "alice", "secret", "CORP"), c.bAutologon = 1, c.bAutoStart = 1; },
     NoRdp,
     {"-a", "24", "--fullscreen", "--fitfullscreen", "-l", "-u", "alice", "-p", "secret", "-d", "CORP", "-q", "-r", "scard",
      "-r", "sound:local"},
     kViewLogon},
    {"VideoBitAmongOthers", NoVdm, [](RDP_DATA &r) { r.arReserved[0] = RDP_RESERVED_VIDEO | RDP_RESERVED_CLIPBOARD | 0x80; },
     {"-a", "24", "--fullscreen", "--fitfullscreen", "-l", "-r", "/mplayer/libClient.so", "-r", "scard", "-r", "sound:local"},
     kViewLogon},
    {"ClipboardBitAlone", NoVdm, [](RDP_DATA &r) { r.arReserved[0] = RDP_RESERVED_CLIPBOARD; }, kBaseDesktop, kViewLogon},
    {"PortsAndDrives", NoVdm, [](RDP_DATA &r) { r.bLocalPorts = 1, r.bLocalDrives = 1; },
     {"-a", "24", "--fullscreen", "--fitfullscreen", "-l", "-r", "comport:COM1=/dev/ttyS0", "-r",
      "disk:usbdrives=/media/rdpusb", "-r", "scard", "-r", "sound:local"},
     kViewLogon},
    {"NoSmartCards", NoVdm, [](RDP_DATA &r) { r.bRedirectSmartCards = 0; },
     {"-a", "24", "--fullscreen", "--fitfullscreen", "-l", "-r", "sound:local"}, kViewLogon},
    {"SoundOff", NoVdm, [](RDP_DATA &r) { r.uSoundMode = 1; },
     {"-a", "24", "--fullscreen", "--fitfullscreen", "-l", "-r", "scard", "-r", "sound:off"}, kViewLogon},
    {"SoundRemote", NoVdm, [](RDP_DATA &r) { r.uSoundMode = 2; },
     {"-a", "24", "--fullscreen", "--fitfullscreen", "-l", "-r", "scard", "-r", "sound:remote"}, kViewLogon},
    {"UnknownSoundMode", NoVdm, [](RDP_DATA &r) { r.uSoundMode = 3; },
     {"-a", "24", "--fullscreen", "--fitfullscreen", "-l", "-r", "scard"}, kViewLogon},
    {"RdpLogonOff", NoVdm, [](RDP_DATA &r) { r.bAutomaticLogon = 0; }, kBaseDesktop, {"-D", "-k", "en-us"}},
    {"RdpLogonWithItsOwnCredentials", NoVdm,
     [](RDP_DATA &r) {
         // With bUseUserInfo52 at 0, the RDP logon uses its own texts, which follow -A as user,
         // domain, password.
         r.bUseUserInfo52 = 0;
         WriteUtf16Field(r.wszUserName, "bob");
         WriteUtf16Field(r.wszPassword, "pw");
         WriteUtf16Field(r.wszDomain, "LAB");
     },
     kBaseDesktop, {"-A", "bob", "LAB", "pw", "-k", "en-us"}},
    {"EverythingInOrder",
     [](VDMCONNECTIONINFO &c) {
         WriteUtf16Field(c.wszConnectionName, "h");
         SetCredentials(c, "u", "p", "d");
         // Setting every desktop option at once lets this case fix their relative order.
         c.bProhibit = c.bAutologon = c.bAutoStart = 1, c.wPort = 1;
     },
     [](RDP_DATA &r) {
         r.usResolution = 1, r.uDesktopWidth = 800, r.uDesktopHeight = 600, r.usColorDepth = 16;
         // Video, ports, drives, smart cards and sound all appear, as -r entries in that order.
         r.arReserved[0] = RDP_RESERVED_VIDEO, r.bLocalPorts = r.bLocalDrives = 1, r.uSoundMode = 2;
     },
     {"-s", "h", "-a", "16", "-g", "800x600", "-h", "-l", "--port", "1", "-u", "u", "-p", "p", "-d", "d", "-q", "-r",
      "/mplayer/libClient.so", "-r", "comport:COM1=/dev/ttyS0", "-r", "disk:usbdrives=/media/rdpusb", "-r", "scard", "-r",
      "sound:remote"},
     kViewLogon},
};

class VdmVectorTable : public VdmVectors, public ::testing::WithParamInterface<VectorCase> {};

TEST_P(VdmVectorTable, BuildsBothVectors) {
    const VectorCase &c = GetParam();
    auto vdm = BaseVdmRecord();
    auto rdp = BaseRdpRecord();
    c.vdm(vdm.stConn);
    c.rdp(rdp.stConn.sRDPData);
    StoreVdm(vdm);
    StoreRdp(rdp);
    const Built built = BuildVectors();
    EXPECT_EQ(built.desktop, c.desktop);
    // The result counts argv[0] as well, so it is one more than the desktop entries: 9 + 1 = 10
    // for the base records.
    EXPECT_EQ(built.result, static_cast<int>(c.desktop.size()) + 1);
    EXPECT_EQ(built.rdp, c.rdpVector);
    EXPECT_EQ(built.rdpCount, static_cast<int>(c.rdpVector.size()));
}

INSTANTIATE_TEST_SUITE_P(Records, VdmVectorTable, ::testing::ValuesIn(kVectorCases),
                         [](const auto &info) { return std::string(info.param.name); });

// --- defaults from the screen ----------------------------------------------------------------

TEST_F(VdmVectors, WithoutRecordsTheScreenGivesTheDefaults) {
    const Built built = BuildVectors();
    EXPECT_EQ(built.desktop, kBaseDesktop);
    // 10 is the nine default entries plus argv[0].
    EXPECT_EQ(built.result, 10);
    EXPECT_EQ(built.rdp, kViewLogon);
    // No record was stored, so both globals are still null after the build.
    EXPECT_EQ(g_lpPolicy, nullptr);
    EXPECT_EQ(g_lpPolicyRDP, nullptr);
}

TEST(VdmVectorsOn16BitScreen, DefaultDepthIsTheScreens) {
    // A second, 16-bit screen is made in this test; with no records stored, -a takes the screen's
    // depth.
    Xvfb screen("1024x768x16", false);
    ASSERT_TRUE(screen.running());
    IsolatedHost host;
    const Built built = BuildVectors();
    EXPECT_EQ(built.desktop, (Texts{"-a", "16", "--fullscreen", "--fitfullscreen", "-l", "-r", "scard", "-r", "sound:local"}));
}

TEST_F(VdmVectors, StoreCallsAreTheTwoRecordsThenTheKeyboard) {
    BuildVectors();
    // The keyboard read is the same one the layout tests see, and it comes after both record
    // reads.
    EXPECT_EQ(Reads(host_), (Texts{"read class=1096 subclass=2 size=4096 flags=15",
                                   "read class=1096 subclass=3 size=4096 flags=15",
                                   "read class=101 subclass=8 size=4096 flags=15"}));
}

TEST(VdmVectorsWithoutDisplay, SaysSoAndBuildsNothing) {
    IsolatedHost host;
    // DISPLAY is saved and put back right after the call, and only if it was set, so later tests
    // in the process still reach the screen.
    const char *saved = getenv("DISPLAY");
    const std::string previous = saved ? saved : "";
    unsetenv("DISPLAY");
    PrintCapture print;
    HostVector argv, argp;
    // 99 is a marker that the refusal must overwrite with 0.
    int argpc = 99;
    const int result = GetVDMFromPolicy(kHostVectorSize, argv.data(), argp.data(), &argpc);
    if (saved) setenv("DISPLAY", previous.c_str(), 1);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(argpc, 0);
    EXPECT_EQ(print.text(), "Can not connect to the X server!\n");
    EXPECT_TRUE(Reads(host).empty());
    EXPECT_EQ(argv.data()[1], nullptr);
    EXPECT_EQ(argp.data()[0], nullptr);
    EXPECT_EQ(g_lpPolicy, nullptr);
    EXPECT_EQ(g_lpPolicyRDP, nullptr);
}

TEST_F(VdmVectors, RefusesVectorsTheHostCouldNotHaveGiven) {
    HostVector argv, argp;
    int argpc = 99;
    // A size other than kHostVectorSize is refused, and so is a null argv. argpc is reset to 99
    // between the calls so that each refusal must write its own 0.
    EXPECT_EQ(GetVDMFromPolicy(127, argv.data(), argp.data(), &argpc), 0);
    EXPECT_EQ(argpc, 0);
    argpc = 99;
    EXPECT_EQ(GetVDMFromPolicy(kHostVectorSize, nullptr, argp.data(), &argpc), 0);
    EXPECT_EQ(argpc, 0);
    // Neither refusal read the store or wrote argv[1].
    EXPECT_TRUE(Reads(host_).empty());
    EXPECT_EQ(argv.data()[1], nullptr);
    // A valid call afterwards still works, giving 10 desktop entries counting argv[0] and 3 RDP
    // entries.
    EXPECT_EQ(GetVDMFromPolicy(kHostVectorSize, argv.data(), argp.data(), &argpc), 10);
    EXPECT_EQ(argpc, 3);
}

// --- credentials ------------------------------------------------------------------------------

struct CredentialCase {
    const char *name;
    // autologon and passthrough go into the desktop record. stored says whether credentials are
    // put in the store, and serviceCalled says whether the service's read is expected.
    BYTE autologon;
    BYTE passthrough;
    bool stored;
    bool serviceCalled;
    Texts credentials;  // the desktop vector's credential options
};

// The service is asked only when autologon and passthrough are both set. Then stored credentials
// replace the typed ones, and with nothing stored the typed ones stay. Passthrough alone adds no
// credentials.
const CredentialCase kCredentialCases[] = {
    {"Neither", 0, 0, true, false, {}},
    {"PassthroughAlone", 0, 1, true, false, {}},
    {"AutologonTyped", 1, 0, true, false, {"-u", "alice", "-p", "secret", "-d", "CORP"}},
    {"AutologonFromTheService", 1, 1, true, true, {"-u", "carol", "-p", "p@ss", "-d", "LAB"}},
    {"ServiceWithNothingStoredKeepsTheTyped", 1, 1, false, true, {"-u", "alice", "-p", "secret", "-d", "CORP"}},
};

class CredentialTable : public VdmVectors, public ::testing::WithParamInterface<CredentialCase> {};

TEST_P(CredentialTable, ServiceOnlyWithAutologonAndPassthrough) {
    const CredentialCase &c = GetParam();
    auto vdm = BaseVdmRecord();
    SetCredentials(vdm.stConn, "alice", "secret", "CORP");
    vdm.stConn.bAutologon = c.autologon;
    vdm.stConn.bPassthrough = c.passthrough;
    StoreVdm(vdm);
    if (c.stored) StoreCredentials("carol", "p@ss", "LAB");
    const Built built = BuildVectors();
    // The credential options sit between -l and the -r entries.
    Texts expected = {"-a", "24", "--fullscreen", "--fitfullscreen", "-l"};
    expected.insert(expected.end(), c.credentials.begin(), c.credentials.end());
    expected.insert(expected.end(), {"-r", "scard", "-r", "sound:local"});
    EXPECT_EQ(built.desktop, expected);
    Texts reads = {"read class=1096 subclass=2 size=4096 flags=15", "read class=1096 subclass=3 size=4096 flags=15"};
    // The expected reads are the two records, then the service's reads, then the keyboard.
    if (c.serviceCalled) reads.push_back("read class=49154 subclass=3 size=4096 flags=12");
    // The service asks for the credential rule only when it has credentials to rewrite.
    if (c.serviceCalled && c.stored) reads.push_back("read class=1035 subclass=12 size=924 flags=15");
    reads.push_back("read class=101 subclass=8 size=4096 flags=15");
    EXPECT_EQ(Reads(host_), reads);
}

INSTANTIATE_TEST_SUITE_P(Logon, CredentialTable, ::testing::ValuesIn(kCredentialCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The host may collect standard output, so the log line never shows a password.
struct LogCase {
    const char *name;
    // set fills the desktop record's texts, and autologon is turned on for every case afterwards.
    std::function<void(VDMCONNECTIONINFO &)> set;
    const char *line;
};

// The six-letter password prints as eight asterisks, so the mask does not reveal its length. An
// empty password prints as nothing, and texts that cannot be converted print as (null). Two spaces
// always come before gch2Domain.
const LogCase kLogCases[] = {
    {"PasswordMasked", [](VDMCONNECTIONINFO &c) { SetCredentials(c, "alice", "secret", "CORP"); },
     "UserInfo after gch2User alice gch2Password ********  gch2Domain CORP\n"},
    {"EmptyPasswordShownEmpty", [](VDMCONNECTIONINFO &c) { SetCredentials(c, "alice", "", ""); },
     "UserInfo after gch2User alice gch2Password   gch2Domain \n"},
    {"UnconvertibleTextsShownNull",
     [](VDMCONNECTIONINFO &c) { c.wszUserName[0] = 0xD800, c.wszPassword[0] = 0xD800, c.wszDomain[0] = 0xDC00; },
     "UserInfo after gch2User (null) gch2Password (null)  gch2Domain (null)\n"},
};

class LogTable : public VdmVectors, public ::testing::WithParamInterface<LogCase> {};

TEST_P(LogTable, UserInfoLine) {
    auto vdm = BaseVdmRecord();
    GetParam().set(vdm.stConn);
    vdm.stConn.bAutologon = 1;
    StoreVdm(vdm);
    PrintCapture print;
    BuildVectors();
    EXPECT_EQ(print.text(), std::string("Start new made_argv_vdmdesktop ==vdm-client\n") + GetParam().line);
    // The password text must appear nowhere in the captured output, not just in the UserInfo line.
    EXPECT_EQ(print.text().find("secret"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Lines, LogTable, ::testing::ValuesIn(kLogCases),
                         [](const auto &info) { return std::string(info.param.name); });

// --- the sibling printer library ----------------------------------------------------------

struct PrinterCase {
    const char *name;
    const char *library;  // copied to the sibling's path; null: none there
    // This goes into bLocalPrinters; 0 means no printer entries even when the sibling has some.
    BYTE localPrinters;
    Texts printers;
    const char *claim = nullptr;  // what a miscounting sibling says it wrote
};

const PrinterCase kPrinterCases[] = {
    {"Present", TESSEL_FAKE_PRINTERS, 1, {"-r", "printer:Alpha", "-r", "printer:Beta"}},
    {"PresentButPrintersOff", TESSEL_FAKE_PRINTERS, 0, {}},
    {"Absent", nullptr, 1, {}},
    {"WithoutTheFunction", TESSEL_FAKE_PRINTERS_NO_SYMBOL, 1, {}},
    {"NotALibrary", TESSEL_NOT_A_LIBRARY, 1, {}},
    // The real stand-in, with no print server to ask.
    {"PrinterStandInWithoutServer", TESSEL_PRINTER_LIBRARY, 1, {}},
    // A sibling that claims more than it wrote, or more than the vector holds, or less than none.
    {"ClaimsMoreThanItWrote", TESSEL_FAKE_PRINTERS_MISCOUNTED, 1, {"-r", "printer:Alpha"}, "3"},
    {"ClaimsMoreThanTheVectorHolds", TESSEL_FAKE_PRINTERS_MISCOUNTED, 1, {"-r", "printer:Alpha"}, "400"},
    {"ClaimsANegativeCount", TESSEL_FAKE_PRINTERS_MISCOUNTED, 1, {}, "-5"},
    {"ClaimsFewerThanItWrote", TESSEL_FAKE_PRINTERS_MISCOUNTED, 1, {"-r"}, "1"},
};

class PrinterTable : public VdmVectors, public ::testing::WithParamInterface<PrinterCase> {};

TEST_P(PrinterTable, RestOfTheVectorStands) {
    const PrinterCase &c = GetParam();
    setenv("CUPS_SERVER", "/nonexistent/tessel-test/cups.sock", 1);
    // The variable is process-wide, so it is cleared when a case has no claim; otherwise an
    // earlier case's claim would carry over.
    if (c.claim != nullptr) setenv("TESSEL_FAKE_PRINTER_CLAIM", c.claim, 1);
    else unsetenv("TESSEL_FAKE_PRINTER_CLAIM");
    // When library is null, nothing is put at the sibling's path.
    if (c.library != nullptr) InstallPrinterLibrary(host_, c.library);
    auto rdp = BaseRdpRecord();
    rdp.stConn.sRDPData.bLocalPrinters = c.localPrinters;
    StoreRdp(rdp);
    // The entries are read after the library has been closed again.
    const Built built = BuildVectors();
    Texts expected = kBaseDesktop;
    expected.insert(expected.end(), c.printers.begin(), c.printers.end());
    EXPECT_EQ(built.desktop, expected);
    // The result again counts argv[0], so Present gives 9 + 4 + 1 = 14.
    EXPECT_EQ(built.result, static_cast<int>(expected.size()) + 1);
    // No printer case changes the RDP vector.
    EXPECT_EQ(built.rdp, kViewLogon);
}

INSTANTIATE_TEST_SUITE_P(Sibling, PrinterTable, ::testing::ValuesIn(kPrinterCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(VdmVectors, PrinterCountIsLogged) {
    InstallPrinterLibrary(host_, TESSEL_FAKE_PRINTERS);
    PrintCapture print;
    const Built built = BuildVectors();
    // 14 is the nine base entries, the four printer entries and argv[0]; the log line reports the
    // sibling's count of 4.
    EXPECT_EQ(built.result, 14);
    EXPECT_NE(print.text().find("GetPrinters2rdpfromCapExvdm  argc =4\n"), std::string::npos) << print.text();
}

// made_argv_vdmdesktop is exported on its own: it fills from index 1, leaves argv[0] as the
// caller set it, and hands the given subclass to the credential service.
TEST_F(VdmVectors, DesktopBuilderAloneLeavesArgvZero) {
    auto vdm = BaseVdmRecord();
    auto rdp = BaseRdpRecord();
    HostVector argv;
    char program[] = "client";
    argv.data()[0] = program;
    const int count = made_argv_vdmdesktop(&vdm, &rdp, 12, argv.data());
    EXPECT_EQ(argv.data()[0], program);
    argv.data()[0] = nullptr;
    // 10 includes argv[0], and the nine entries from index 1 are the base ones.
    EXPECT_EQ(count, 10);
    EXPECT_EQ(argv.Texts(1, count - 1), kBaseDesktop);
    // A null desktop record builds nothing.
    EXPECT_EQ(made_argv_vdmdesktop(nullptr, &rdp, 12, argv.data()), 0);
}

// --- what the library exports ------------------------------------------------------------------

// Every name the host looks up, with its linkage; toolchain and sanitizer symbols start with '_'.
TEST(PolicyExports, ExactlyTheHostsNamesWithTheirLinkage) {
    std::set<std::string> names;
    // nm -DC --defined-only lists the dynamic symbols the library defines, demangled, one per line
    // as address, type letter and name.
    std::istringstream lines(testenv::RunCommand(std::string("nm -DC --defined-only '") + TESSEL_POLICY_LIBRARY_PATH + "'"));
    // The name is read with getline because demangled C++ names contain spaces, as in
    // SaveGlobalDataToReg(void*, unsigned int).
    for (std::string address, type, name; lines >> address >> type && std::getline(lines >> std::ws, name);)
        if (!name.empty() && name[0] != '_') names.insert(name);
    // C++ functions appear with their parameter lists and the others by bare name, so any change
    // of linkage changes the set. The set must hold exactly these 17 names.
    EXPECT_EQ(names, (std::set<std::string>{
                         "ApplyPolicy", "ApplyUserOnlyPolicy", "SaveGlobalDataToReg(void*, unsigned int)",
                         "SaveCMDLinefrompolicy(void*)", "SaveCMDLine2script(char*)", "SavePersistLine2script(int)",
                         "main", "stGlobalSettings", "g_lpVoid", "GetVDMFromPolicy", "made_argv_vdmdesktop",
                         "GetPrinters2rdpfromCapExvdm", "made_argv_rdp", "Getlayout4policyvdm", "stSupportedLangEx",
                         "g_lpPolicy", "g_lpPolicyRDP"}));
}

}  // namespace
