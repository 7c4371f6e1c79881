// The RDP client's vector: its logon entries, and the keyboard layout chosen from the thin
// client's keyboard record through the exported language table.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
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
using namespace vectors;
using Texts = std::vector<std::string>;

// Test cases print as their names.
template <typename Case>
    requires requires(const Case &c) { c.name; }
// Lets gtest show a case by its name in messages.
void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

// --- the language table, row by row --------------------------------------------------------

struct LangRow {
    const char *name;
    const char *driver;
    // Each field matches one column of a stSupportedLangEx row. The name, driver and prefix are
    // compared as whole fixed arrays, the code pages and numbers as values, and the RDP and ICA
    // strings as texts.
    DWORD ansi, oem, lcid, language;
    const char *prefix, *rdp, *ica;
};

// The table as the thin client's documentation gives it.
const LangRow kLangRows[SUPPORTED_LANG_COUNT] = {
    {"Belgian Dutch", "kbdmsbelgian.dll", 1252, 850, 0x0813, 0, "NL", "nl-be", "Belgian Dutch"},
    {"Belgian French", "kbdmsbelgian.dll", 1252, 850, 0x080C, 1, "FR", "fr-be", "Belgian French"},
    {"Canadian Eng", "kbdmsmulcan.dll", 1252, 850, 0x1009, 2, "EN", "en-us", "Canadian English (Multilingual)"},
    {"Canadian French", "kbdmsfrecan.dll", 1252, 850, 0x0C0C, 3, "FR", "fr-ca", "Canadian French"},
    {"Czech", "kbdmsczech.dll", 1252, 852, 0x0405, 4, "CS", "cs", "Czech"},
    {"Danish", "kbdmsdanish.dll", 1252, 850, 0x0406, 5, "DA", "da", "Danish"},
    {"Dutch", "kbdmsdutch.dll", 1252, 850, 0x0413, 6, "NL", "nl", "Dutch"},
    {"English (UK)", "kbdmsbritish.dll", 1252, 850, 0x0809, 7, "EN", "en-gb", "British"},
    {"English (US)", "kbdmsusa.dll", 1252, 850, 0x0409, 8, "EN", "en-us", "US"},
    {"English (US International)", "kbdmsengusinter.dll", 1252, 850, 0x20409, 9, "EN", "us-intl", "US-International"},
    {"Finnish", "kbdmsfinnish.dll", 1252, 850, 0x040B, 10, "FI", "fi", "Finnish"},
    {"French", "kbdmsfrench.dll", 1252, 850, 0x040C, 11, "FR", "fr", "French"},
    {"German", "kbdmsGerman.dll", 1252, 850, 0x0407, 12, "DE", "de", "German"},
    {"Greek", "kbdmsGreek.dll", 1253, 737, 0x0408, 13, "EL", "el", "Greek"},
    {"Hebrew", "kbdmshebrew.dll", 1255, 862, 0x040D, 14, "HE", "he", "Hebrew"},
    {"Hungarian", "kbdmshung.dll", 1250, 852, 0x040E, 15, "HU", "hu", "Hungarian"},
    {"Italian", "kbdmsitalian.dll", 1252, 852, 0x0410, 16, "IT", "it", "Italian"},
    {"Norwegian", "kbdmsnorwegian.dll", 1252, 850, 0x0414, 17, "NO", "no", "Norwegian"},
    {"Polish", "kbdmsusa.dll", 1250, 852, 0x0415, 18, "PL", "pl", "Polish (Programmers)"},
    {"Portuguese", "kbdmsportuguese.dll", 1252, 850, 0x0816, 19, "PT", "pt", "Portuguese"},
    {"Portuguese (Brazil)", "kbdmsportuguesebrazil.dll", 1252, 850, 0x0416, 20, "PT", "pt-br", "Brazilian (ABNT)"},
    {"Romanian", "kbdmsusa.dll", 1250, 852, 0x0418, 21, "RO", "en-us", "Romanian"},
    {"Russian", "kbdmsusa.dll", 1251, 866, 0x0419, 22, "RU", "ru", "Russian"},
    {"Slovak", "kbdmsusa.dll", 1250, 852, 0x041B, 23, "SK", "sk", "Slovak"},
    {"Slovenian", "kbdmsusa.dll", 1250, 852, 0x0424, 24, "SL", "sl", "Slovenian"},
    {"Spanish", "kbdmsspanish.dll", 1252, 850, 0x040A, 25, "ES", "es", "Spanish"},
    {"Swedish", "kbdmsswedish.dll", 1252, 850, 0x041D, 26, "SV", "sv", "Swedish"},
    {"Swiss French", "kbdmsswissfren.dll", 1252, 850, 0x100C, 27, "FR", "fr-ch", "Swiss French"},
    {"Swiss German", "kbdmsswissgerm.dll", 1252, 850, 0x0807, 28, "DE", "de-ch", "Swiss German"},
    {"Turkish", "kbdmsusa.dll", 1254, 857, 0x041F, 29, "TR", "tr", "Turkish (Q)"},
    {"Japanese", "kbdmsusa.dll", 1252, 850, 0x0411, 30, "JP", "ja", ""},
    {"Japanese IME", "kbdmsusa.dll", 1252, 850, 0xE0010411, 31, "JP", "ja", "Japanese (JIS)"},
    {"Croatian", "kbdmsusa.dll", 1250, 852, 0x041A, 32, "HR", "hr", "Croatian"},
    {"Swedish (Finland)", "kbdfi1.dll", 1252, 850, 0x081D, 33, "SV", "sv", "Swedish"},
    {"German (IBM)", "kbdgr1.dll", 1252, 850, 0x10407, 34, "DE", "de", "German"},
    {"", "kbdmsusa.dll", 1252, 850, 0x0409, 8, "", "en-us", ""},
};

// Compares whole fixed arrays, so stray bytes after a text's NUL count too.
template <size_t N>
std::string Padded(const char (&)[N], const char *text) {
    // Returns N bytes of NUL with the text at the start; for N = 8, DE becomes D, E and six NULs.
    // The text must be no longer than N.
    std::string bytes(N, '\0');
    memcpy(bytes.data(), text, strlen(text));
    return bytes;
}

class LanguageTable : public ::testing::TestWithParam<int> {};

TEST_P(LanguageTable, RowAsDocumented) {
    // There is one row per instance, from 0 up to but not including SUPPORTED_LANG_COUNT.
    const int i = GetParam();
    const LangRow &want = kLangRows[i];
    const G_LANGTYPE &row = stSupportedLangEx[i];
    // The row's whole array is compared, so every byte after the NUL must be zero, as Padded makes
    // it.
    EXPECT_EQ(std::string(row.gszLanguageName, sizeof row.gszLanguageName), Padded(row.gszLanguageName, want.name));
    EXPECT_EQ(std::string(row.gszDriverName, sizeof row.gszDriverName), Padded(row.gszDriverName, want.driver));
    EXPECT_EQ(row.guAnsiCP, want.ansi);
    EXPECT_EQ(row.guOEMCP, want.oem);
    EXPECT_EQ(row.guLCID, want.lcid);
    EXPECT_EQ(row.guLanguageID, want.language);
    // No row comes marked as selected.
    EXPECT_EQ(row.guSelected, 0u);
    EXPECT_EQ(std::string(row.gszPrefix, sizeof row.gszPrefix), Padded(row.gszPrefix, want.prefix));
    // ASSERT stops the test before EXPECT_STREQ would read through a null pointer.
    ASSERT_NE(row.rdpstring, nullptr);
    ASSERT_NE(row.icastring, nullptr);
    EXPECT_STREQ(row.rdpstring, want.rdp);
    EXPECT_STREQ(row.icastring, want.ica);
}

INSTANTIATE_TEST_SUITE_P(Rows, LanguageTable, ::testing::Range(0, SUPPORTED_LANG_COUNT));

TEST(LanguageTableShape, HoldsExactly36Rows) {
    // The 36 rows are the 35 numbered rows, 0 to 34, plus the nameless fallback row, which uses
    // language 8.
    EXPECT_EQ(sizeof stSupportedLangEx / sizeof stSupportedLangEx[0], 36u);
}

// --- layout selection ------------------------------------------------------------------------

struct LayoutCase {
    const char *name;
    // When stored is false, nothing is written and the other fields go unused.
    bool stored;
    BYTE enable;
    DWORD defaultLanguage;
    std::vector<DWORD> languages;
    // This is the count written into the record, which may differ from the list's length. It can
    // hide entries or claim more entries than exist.
    DWORD count;
    size_t size;  // stored bytes
    const char *layout;
};

// Leaves room for the header and eight language entries, which is more than any short case lists.
constexpr size_t kSmall = offsetof(KEYBOARD_SUBCLASS_DATA, LanguagesArray) + 8 * sizeof(KEYBOARD_LANGUAGE);

// Languages with `first` at entry 0, `id` at entry `index` and zeros between.
std::vector<DWORD> WithAt(size_t index, DWORD id, DWORD first) {
    // WithAt(2, 27, 12) gives {12, 0, 27}. The list has index + 1 entries, so the record must be
    // sized to hold it.
    std::vector<DWORD> languages(index + 1, 0);
    languages[0] = first;
    languages[index] = id;
    return languages;
}

// Each layout is the chosen row's RDP string. A default found among the first count languages is
// used, so 11 gives fr. A default that is not found takes entry 0: 26 among {12, 11, 28} gives row
// 12, de, and so does 28 when a count of 2 hides it. A count of 0 still uses entry 0, so 9 gives
// us-intl. No record, a disabled record, the nameless row 35 and an unknown 1000 all give en-us.
const LayoutCase kLayoutCases[] = {
    {"NoRecord", false, 0, 0, {}, 0, 0, "en-us"},
    {"Disabled", true, 0, 12, {12}, 1, kSmall, "en-us"},
    {"DefaultAmongTheLanguages", true, 1, 11, {12, 11, 28}, 3, kSmall, "fr"},
    {"DefaultNotAmongThemTakesTheFirst", true, 1, 26, {12, 11, 28}, 3, kSmall, "de"},
    {"NoLanguagesTakesEntryZero", true, 1, 5, {9}, 0, kSmall, "us-intl"},
    {"DefaultBeyondTheCountIsNotSeen", true, 1, 28, {12, 11, 28}, 2, kSmall, "de"},
    {"Romanian", true, 1, 21, {21}, 1, kSmall, "en-us"},
    {"Japanese", true, 1, 30, {30}, 1, kSmall, "ja"},
    {"JapaneseIme", true, 1, 31, {31}, 1, kSmall, "ja"},
    {"SwedishFinland", true, 1, 33, {33}, 1, kSmall, "sv"},
    {"GermanIbm", true, 1, 34, {34}, 1, kSmall, "de"},
    {"NumberOfTheNamelessRow", true, 1, 35, {35}, 1, kSmall, "en-us"},
    {"UnknownNumber", true, 1, 1000, {1000}, 1, kSmall, "en-us"},
    // The count is the record's claim: the last entry that the page holds is still searched,
    // and nothing beyond the page is.
    {"LastEntryInsideThePage", true, 1, 27, WithAt(KEYBOARD_MAX_LANGUAGES - 1, 27, 12), 0xFFFFFFFF, 4096, "fr-ch"},
    {"EntryBeyondThePage", true, 1, 27, WithAt(KEYBOARD_MAX_LANGUAGES, 27, 12), 0xFFFFFFFF, 8192, "de"},
};

class LayoutTable : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTable, ChoosesLayout) {
    const LayoutCase &c = GetParam();
    IsolatedHost host;
    // Only stored cases write a keyboard record; NoRecord leaves the store empty.
    if (c.stored) StoreKeyboard(c.enable, c.defaultLanguage, c.languages, c.count, c.size);
    host.ClearTrace();
    char layout[16];
    // The buffer is pre-filled with X so that any byte written past the layout's NUL shows up.
    memset(layout, 'X', sizeof layout);
    // The call returns 1 whether or not a record exists.
    EXPECT_EQ(Getlayout4policyvdm(layout), 1);
    EXPECT_STREQ(layout, c.layout);
    // Only the name and its NUL are written: a caller's 8-byte buffer is enough.
    EXPECT_EQ(layout[strlen(c.layout) + 1], 'X');
    // Every case expects exactly one read, of the keyboard record.
    EXPECT_EQ(Reads(host), (Texts{"read class=101 subclass=8 size=4096 flags=15"}));
}

INSTANTIATE_TEST_SUITE_P(Keyboard, LayoutTable, ::testing::ValuesIn(kLayoutCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Layout, NullBufferReadsNothing) {
    IsolatedHost host;
    // A null buffer returns 0 before the store is read, so the trace stays empty.
    EXPECT_EQ(Getlayout4policyvdm(nullptr), 0);
    EXPECT_TRUE(host.TraceLines().empty());
}

// --- logon entries -----------------------------------------------------------------------------

struct RdpCase {
    const char *name;
    // set changes the base record's RDP data, and vector is the whole expected argp, starting at
    // entry 0.
    std::function<void(RDP_DATA &)> set;
    Texts vector;
};

// The order here is user, domain, password, which is the order the -A entries take, unlike
// SetCredentials in the VDM tests.
void Texts3(RDP_DATA &r, const char *user, const char *domain, const char *password) {
    WriteUtf16Field(r.wszUserName, user);
    WriteUtf16Field(r.wszDomain, domain);
    WriteUtf16Field(r.wszPassword, password);
}

// When logon is off, the vector is -D whatever else is set. Automatic logon with the desktop's
// user info gives -V. With bUseUserInfo52 at 0, it gives -A followed by the user, domain and
// password, with empty ones kept. The lambdas chain their assignments with the comma operator.
const RdpCase kRdpCases[] = {
    {"LogonOffIgnoresTheDesktopLogon", [](RDP_DATA &r) { r.bAutomaticLogon = 0, r.bUseUserInfo52 = 1; },
     {"-D", "-k", "fr"}},
    {"LogonOffWithCredentials", [](RDP_DATA &r) { r.bAutomaticLogon = 0, r.bUseUserInfo52 = 0, Texts3(r, "u", "d", "p"); },
     {"-D", "-k", "fr"}},
    {"DesktopLogon", [](RDP_DATA &r) { r.bAutomaticLogon = 1, r.bUseUserInfo52 = 1, Texts3(r, "u", "d", "p"); },
     {"-V", "-k", "fr"}},
    {"OwnCredentialsDomainBeforePassword",
     [](RDP_DATA &r) { r.bAutomaticLogon = 1, r.bUseUserInfo52 = 0, Texts3(r, "bob", "LAB", "pw"); },
     {"-A", "bob", "LAB", "pw", "-k", "fr"}},
    {"OwnCredentialsAllEmpty", [](RDP_DATA &r) { r.bAutomaticLogon = 1, r.bUseUserInfo52 = 0; },
     {"-A", "", "", "", "-k", "fr"}},
    {"UnconvertibleTextKeepsItsPlace",
     [](RDP_DATA &r) {
         r.bAutomaticLogon = 1, r.bUseUserInfo52 = 0, Texts3(r, "", "LAB", "pw");
         // The user starts empty and its first unit becomes the one the case calls unconvertible.
         // The expected vector still holds an empty user, so the domain and password keep their
         // places after -A.
         r.wszUserName[0] = 0xD800;
     },
     {"-A", "", "LAB", "pw", "-k", "fr"}},
    {"NonAsciiCredentials",
     [](RDP_DATA &r) { r.bAutomaticLogon = 1, r.bUseUserInfo52 = 0, Texts3(r, "J\xc3\xbcrgen", "M\xc3\xbcnchen", "\xf0\x9f\x94\x91"); },
     {"-A", "J\xc3\xbcrgen", "M\xc3\xbcnchen", "\xf0\x9f\x94\x91", "-k", "fr"}},
    // A record this system did not write: the user name fills its field with no NUL.
    {"UserFillingItsField",
     [](RDP_DATA &r) {
         r.bAutomaticLogon = 1, r.bUseUserInfo52 = 0, Texts3(r, "", "LAB", "pw");
         // This overwrites every unit, the terminating NUL included, and the expected 130 u's are
         // the whole field up to its end.
         for (auto &unit : r.wszUserName) unit = 'u';
     },
     {"-A", std::string(130, 'u'), "LAB", "pw", "-k", "fr"}},
};

class RdpTable : public ::testing::TestWithParam<RdpCase> {};

TEST_P(RdpTable, BuildsTheVector) {
    IsolatedHost host;
    // Storing keyboard default 11 with the list {11} makes every case end in -k fr.
    StoreKeyboard(1, 11, {11}, 1, kSmall);
    auto record = BaseRdpRecord();
    GetParam().set(record.stConn.sRDPData);
    HostVector argp;
    // made_argv_rdp returns the number of entries it wrote, which must equal the expected vector's
    // length.
    const int count = made_argv_rdp(&record, argp.data());
    EXPECT_EQ(count, static_cast<int>(GetParam().vector.size()));
    EXPECT_EQ(argp.Texts(0, count), GetParam().vector);
    // The entry after the last one must be null.
    EXPECT_EQ(argp.data()[count], nullptr);
}

INSTANTIATE_TEST_SUITE_P(Logon, RdpTable, ::testing::ValuesIn(kRdpCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(RdpVector, NullRecordBuildsNothing) {
    HostVector argp;
    // A null record writes nothing and returns 0, and entry 0 stays null.
    EXPECT_EQ(made_argv_rdp(nullptr, argp.data()), 0);
    EXPECT_EQ(argp.data()[0], nullptr);
}

}  // namespace
