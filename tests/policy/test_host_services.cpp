// The host stand-ins that the vectors call (the credential service and the sibling printer
// library) and tessel-host's verbs that drive them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "hostapi.h"
#include "tessel_policy.h"
#include "testenv.h"
#include "utf16field.h"
#include "vectors_support.h"

namespace {

using testenv::IsolatedHost;
using testenv::RunCommand;
using namespace vectors;
using Texts = std::vector<std::string>;

// Test cases print as their names.
template <typename Case>
    requires requires(const Case &c) { c.name; }
// gtest finds this PrintTo by argument lookup, so any case type with a name member prints as that
// name in messages instead of as raw bytes.
void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

const std::string kHost = TESSEL_HOST_PROGRAM;

// --- the credential service --------------------------------------------------------------------

// A credential record of exactly `size` bytes, its text area filled from `units` and its
// length fields as given, so that they can claim what the text does not hold.
void StoreRawCredentials(const std::vector<WCHAR16> &units, USHORT userLen, USHORT passwordLen, size_t size,
                         DWORD flags = POLICY_WRITE) {
    // The buffer is zero-filled, so every byte past the header and the copied text reads as zero,
    // and text shorter than its lengths claim ends in NULs.
    std::vector<BYTE> bytes(size, 0);
    NETWORK_CRED_SUBCLASS head{};
    head.stNetCred.stCredInfo.uUserNameLen = userLen;
    head.stNetCred.stCredInfo.uPasswordLen = passwordLen;
    // The domain length is 1 in every raw record, and only the user and password lengths vary from
    // case to case.
    head.stNetCred.stCredInfo.uDomainNameLen = 1;
    memcpy(bytes.data(), &head, NETWORK_CRED_TEXT_OFFSET);
    // The copy takes two bytes a unit and is clamped to the room after the header, so a list
    // longer than the record is cut at the record's end. An empty list copies nothing and leaves
    // the text area zero, as EmptyRecord needs.
    if (!units.empty())
        memcpy(bytes.data() + NETWORK_CRED_TEXT_OFFSET, units.data(),
               std::min(units.size() * 2, size - NETWORK_CRED_TEXT_OFFSET));
    // The flags default to POLICY_WRITE, and OnlyAUserCopy passes POLICY_USER_LOCAL here instead.
    WritePolicy(bytes.data(), static_cast<DWORD>(size), NETWORK_CRED_CLASS, NETWORK_CRED_SUBCLASS_ID, flags);
}

// Each char becomes one unit, which is right only for ASCII. Embedded NULs survive only when the
// string is built with an explicit length, as the cases do with 6.
std::vector<WCHAR16> Units(const std::string &ascii) {
    std::vector<WCHAR16> units(ascii.begin(), ascii.end());
    return units;
}

// This is the number of units that fit after the header in a 4096-byte record.
// PasswordRunsToThePageEnd uses exactly this many: u, its NUL and kPageUnits - 2 p's, so the
// password has no NUL before the record ends.
constexpr size_t kPageUnits = (4096 - NETWORK_CRED_TEXT_OFFSET) / 2;

struct ServiceCase {
    const char *name;
    std::function<void()> store;
    int result;
    std::optional<std::string> user;  // expected afterwards; nullopt: a null pointer
    std::optional<std::string> password;
    std::optional<std::string> domain;
};

// In these cases the result is 1 whenever a device credential record was stored, even an empty
// one, and 0 otherwise; with 0 the typed texts stay in place. LengthsPointPastThePage claims
// 0xFFFF units for both the user and the password, yet the user comes back as carol up to its NUL,
// and the password and domain come back empty.
const ServiceCase kServiceCases[] = {
    {"Stored", [] { StoreCredentials("carol", "p@ss", "LAB"); }, 1, "carol", "p@ss", "LAB"},
    {"StoredNonAscii", [] { StoreCredentials("J\xc3\xbcrgen", "\xf0\x9f\x94\x91", "M\xc3\xbcnchen"); }, 1,
     "J\xc3\xbcrgen", "\xf0\x9f\x94\x91", "M\xc3\xbcnchen"},
    {"NothingStoredKeepsTheTyped", [] {}, 0, "typed-user", "typed-password", "typed-domain"},
    // The device's credentials are device records: a user's own copy is not asked for.
    {"OnlyAUserCopy", [] { StoreRawCredentials(Units(std::string("u\0p\0d\0", 6)), 2, 2, 52, POLICY_USER_LOCAL); }, 0,
     "typed-user", "typed-password", "typed-domain"},
    {"EmptyRecord", [] { StoreRawCredentials({}, 0, 0, NETWORK_CRED_TEXT_OFFSET); }, 1, "", "", ""},
    {"LengthsPointPastThePage", [] { StoreRawCredentials(Units(std::string("carol\0", 6)), 0xFFFF, 0xFFFF, 4096); }, 1,
     "carol", "", ""},
    {"PasswordRunsToThePageEnd",
     [] {
         std::string text = "u";
         text += '\0';
         text += std::string(kPageUnits - 2, 'p');
         // The user length of 2 covers u and its NUL, while the password length claims 0xFFFF, far
         // more than the page holds.
         StoreRawCredentials(Units(text), 2, 0xFFFF, 4096);
     },
     1, "u", std::string(kPageUnits - 2, 'p'), ""},
    // A record longer than the page: the user name is cut where the page ends, and the rule's
    // "%s" takes at most a part's 127 bytes of it.
    {"UserLongerThanThePage", [] { StoreRawCredentials(Units(std::string(4000, 'x')), 4000, 1, 8040); }, 1,
     std::string(127, 'x'), "", ""},
    {"UnconvertiblePassword",
     [] {
         // The password is the single unit that the case calls unconvertible. The case expects a
         // null password while the user u and the domain d still come through.
         std::vector<WCHAR16> units = {'u', 0, 0xD800, 0, 'd', 0};
         StoreRawCredentials(units, 2, 2, 52);
     },
     1, "u", std::nullopt, "d"},
};

class CredentialService : public ::testing::TestWithParam<ServiceCase> {};

TEST_P(CredentialService, SuppliesTheStoredCredentials) {
    const ServiceCase &c = GetParam();
    IsolatedHost host;
    c.store();
    // Clearing the trace drops the record write, so Reads sees only what GetUnitsWithCredential
    // asks for.
    host.ClearTrace();
    // The typed texts are glib copies because every field, whether typed or replaced, is freed
    // with g_free at the end.
    USERINFO info = {g_strdup("typed-user"), g_strdup("typed-password"), g_strdup("typed-domain")};
    // The 12 is the subclass handed on, and it shows up as subclass=12 in the second expected
    // read.
    EXPECT_EQ(GetUnitsWithCredential(&info, 12), c.result);
    auto expect = [](const std::optional<std::string> &want, const char *got) {
        if (!want) EXPECT_EQ(got, nullptr);
        else EXPECT_STREQ(got, want->c_str());
    };
    expect(c.user, info.gch2User);
    expect(c.password, info.gch2Password);
    expect(c.domain, info.gch2Domain);
    g_free(info.gch2User);
    g_free(info.gch2Password);
    g_free(info.gch2Domain);
    // The first read is expected in every case, and the second only when the call returned 1.
    Texts reads = {"read class=49154 subclass=3 size=4096 flags=12"};
    if (c.result == 1) reads.push_back("read class=1035 subclass=12 size=924 flags=15");
    EXPECT_EQ(Reads(host), reads);
}

INSTANTIATE_TEST_SUITE_P(Records, CredentialService, ::testing::ValuesIn(kServiceCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CredentialServiceArguments, NullUserInfoIsRefused) {
    IsolatedHost host;
    EXPECT_EQ(GetUnitsWithCredential(nullptr, 12), 0);
}

TEST(CredentialServiceArguments, NullTypedStringsAreReplaced) {
    IsolatedHost host;
    StoreCredentials("carol", "p@ss", "LAB");
    USERINFO info = {nullptr, nullptr, nullptr};
    EXPECT_EQ(GetUnitsWithCredential(&info, 12), 1);
    EXPECT_STREQ(info.gch2User, "carol");
    g_free(info.gch2User);
    g_free(info.gch2Password);
    g_free(info.gch2Domain);
}

// --- tessel-host credentials -----------------------------------------------------------------

TEST(CredentialsVerb, WritesWhatTheServiceReads) {
    IsolatedHost host;
    int status = -1;
    // The password is single-quoted so that the shell passes it, space included, as one argument.
    // Standard error is merged so that a failure shows it.
    const std::string out = RunCommand(kHost + " credentials 'carol' 'p@ss w' 'LAB' 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    // Reading back through the service in this process means the test passes only if the verb
    // wrote a device record that the service accepts.
    USERINFO info = {nullptr, nullptr, nullptr};
    EXPECT_EQ(GetUnitsWithCredential(&info, 12), 1);
    EXPECT_STREQ(info.gch2User, "carol");
    EXPECT_STREQ(info.gch2Password, "p@ss w");
    EXPECT_STREQ(info.gch2Domain, "LAB");
    g_free(info.gch2User);
    g_free(info.gch2Password);
    g_free(info.gch2Domain);
}

struct BadCredentials {
    const char *name;
    std::string arguments;
};

// TooLongForThePage gives a 2100-character password, 4200 bytes at two a unit, which is more than
// a 4096-byte record holds. The other cases have a wrong argument count or an unknown option.
const BadCredentials kBadCredentials[] = {
    {"TooFew", "carol p@ss"},
    {"TooLongForThePage", "carol " + std::string(2100, 'p') + " LAB"},
    {"UnknownSource", "--source nowhere carol p LAB"},
    {"UnknownOption", "--force carol p LAB"},
};

class CredentialsVerbRefuses : public ::testing::TestWithParam<BadCredentials> {};

TEST_P(CredentialsVerbRefuses, WithUsageAndNothingStored) {
    IsolatedHost host;
    int status = -1;
    // Every refusal must exit with status 2, print the verb's usage and leave the trace empty,
    // meaning no store call was made.
    const std::string out = RunCommand(kHost + " credentials " + GetParam().arguments + " 2>&1", &status);
    EXPECT_EQ(status, 2) << out;
    EXPECT_NE(out.find("usage: tessel-host credentials"), std::string::npos) << out;
    EXPECT_TRUE(host.TraceLines().empty());
}

INSTANTIATE_TEST_SUITE_P(Arguments, CredentialsVerbRefuses, ::testing::ValuesIn(kBadCredentials),
                         [](const auto &info) { return std::string(info.param.name); });

// --- the printer library stand-in ------------------------------------------------------------

using PrinterFunction = int (*)(char **);

TEST(PrinterLibrary, NoPrintServerGivesNoArguments) {
    setenv("CUPS_SERVER", "/nonexistent/tessel-test/cups.sock", 1);
    void *library = dlopen(TESSEL_PRINTER_LIBRARY, RTLD_NOW);
    ASSERT_NE(library, nullptr) << dlerror();
    auto printers = reinterpret_cast<PrinterFunction>(dlsym(library, "GetPrinters2rdpfromCapEx"));
    ASSERT_NE(printers, nullptr);
    HostVector argv;
    EXPECT_EQ(printers(argv.data()), 0);
    EXPECT_EQ(argv.data()[0], nullptr);
    EXPECT_EQ(printers(nullptr), 0);
    dlclose(library);
}

// --- tessel-host argv ------------------------------------------------------------------------

class ArgvVerb : public ::testing::Test {
protected:
    // Stores a desktop record with a server, user, password, domain and autologon, and an RDP
    // record that uses its own user bob and password pw2 rather than the desktop logon.
    void SetUp() override {
        ASSERT_TRUE(screen_.running());
        auto vdm = BaseVdmRecord();
        WriteUtf16Field(vdm.stConn.wszConnectionName, "vdm.example.org");
        WriteUtf16Field(vdm.stConn.wszUserName, "alice");
        WriteUtf16Field(vdm.stConn.wszPassword, "s3cret");
        WriteUtf16Field(vdm.stConn.wszDomain, "CORP");
        vdm.stConn.bAutologon = 1;
        StoreVdm(vdm);
        auto rdp = BaseRdpRecord();
        rdp.stConn.sRDPData.bUseUserInfo52 = 0;
        WriteUtf16Field(rdp.stConn.sRDPData.wszUserName, "bob");
        WriteUtf16Field(rdp.stConn.sRDPData.wszPassword, "pw2");
        StoreRdp(rdp);
    }

    testenv::Xvfb screen_{"1280x1024x24"};
    IsolatedHost host_;
};

// This is the exact stdout of argv. The desktop list's 18 entries are the client name, -s and the
// server, then the nine base options with -u, -p and -d inserted after -l. The RDP list's 6
// entries are -A, bob, an empty domain, the password, -k and en-us. The UserInfo line always masks
// the password.
std::string Expected(const char *password, const char *rdpPassword) {
    return std::string("Start new made_argv_vdmdesktop ==vdm-client\n"
                       "UserInfo after gch2User alice gch2Password ********  gch2Domain CORP\n"
                       "desktop client, 18 entries:\n"
                       "  vdm-client\n  -s\n  vdm.example.org\n  -a\n  24\n  --fullscreen\n  --fitfullscreen\n"
                       "  -l\n  -u\n  alice\n  -p\n  ") +
           password +
           "\n  -d\n  CORP\n  -r\n  scard\n  -r\n  sound:local\n"
           "RDP client, 6 entries:\n  -A\n  bob\n  \n  " +
           rdpPassword + "\n  -k\n  en-us\n";
}

TEST_F(ArgvVerb, PrintsBothVectorsWithPasswordsMasked) {
    int status = -1;
    EXPECT_EQ(RunCommand(kHost + " argv", &status), Expected("********", "********"));
    EXPECT_EQ(status, 0);
}

TEST_F(ArgvVerb, ShowsSecretsOnlyWhenAsked) {
    int status = -1;
    // The secrets appear only in the two lists; the UserInfo line stays masked even with
    // --show-secrets.
    EXPECT_EQ(RunCommand(kHost + " argv --show-secrets", &status), Expected("s3cret", "pw2"));
    EXPECT_EQ(status, 0);
}

TEST_F(ArgvVerb, WithoutDisplayFails) {
    int status = -1;
    // env -u removes DISPLAY for the child only, and rfind at position 0 checks that the output
    // starts with the message.
    const std::string out = RunCommand("env -u DISPLAY " + kHost + " argv", &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out.rfind("Can not connect to the X server!\n", 0), 0u) << out;
}

TEST_F(ArgvVerb, MissingLibraryFails) {
    int status = -1;
    const std::string out = RunCommand(kHost + " argv --library /nonexistent/tessel_policy.so 2>&1", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("cannot load /nonexistent/tessel_policy.so"), std::string::npos) << out;
}

}  // namespace
