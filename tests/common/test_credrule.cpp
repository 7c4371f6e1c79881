// The credential rule engine: splitting by an input format, expanding the templates in their
// order, the device placeholders, and the limits of the parts and the working text.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "credrule.h"

namespace {

// --- a device whose answers each test chooses --------------------------------------------------

struct FakeDevice {
    bool hasMac = true;
    // Each byte is expected to appear as two upper-case hex digits with no separator, giving
    // "001A2B3C4D5E" in the cases below.
    unsigned char mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    // When false, FakeOpen fails and %NETBIOS_NAME% must expand to nothing.
    bool keyOpens = true;
    bool valueReadable = true;
    std::string name = "THIN-07";
    // Recorded before FakeQuery changes *size, so a test can check how much buffer room the rule
    // offered.
    DWORD lastRoom = 0;  // the room the last query offered
    // Counts every address query; MacIsAskedAfreshForEachTemplate expects one per template that
    // holds the placeholder.
    int macCalls = 0;
    // Raised by each successful open and lowered by each close; TearDown requires it to be 0, so
    // every key opened must be closed.
    int openKeys = 0;
};

// The fakes are plain function pointers with no context argument, so they reach the current test's
// device through this global.
FakeDevice *g_device = nullptr;
// Its address is the key handle FakeOpen hands out, and FakeQuery and FakeClose check they are
// given it back.
int g_keyToken = 0;

int FakeMac(unsigned char *mac) {
    ++g_device->macCalls;
    if (!g_device->hasMac) return -1;
    memcpy(mac, g_device->mac, 6);
    return 0;
}

LONG FakeOpen(HKEY root, const wchar_t *subKey, DWORD, DWORD, HKEY *key) {
    // Only HKEY_LOCAL_MACHINE with the subkey "Ident" opens; anything else fails with 2 and leaves
    // *key untouched.
    if (!g_device->keyOpens || root != HKEY_LOCAL_MACHINE || wcscmp(subKey, L"Ident") != 0) return 2;
    ++g_device->openKeys;
    *key = &g_keyToken;
    return 0;
}

LONG FakeQuery(HKEY key, const wchar_t *value, DWORD *, DWORD *, BYTE *data, DWORD *size) {
    EXPECT_EQ(key, &g_keyToken);
    g_device->lastRoom = *size;
    if (!g_device->valueReadable || wcscmp(value, L"Name") != 0) {
        // A failing query that still scribbles over the buffer: its bytes must not be used.
        memset(data, 'Z', *size);
        return 2;
    }
    // Like the stand-in: as much as fits, with the terminator when there is room for it.
    const size_t delivered = std::min<size_t>(g_device->name.size() + 1, *size);
    memcpy(data, g_device->name.c_str(), delivered);
    *size = static_cast<DWORD>(delivered);
    return 0;
}

LONG FakeClose(HKEY key) {
    EXPECT_EQ(key, &g_keyToken);
    --g_device->openKeys;
    return 0;
}

class RuleTest : public ::testing::Test {
protected:
    // Points the fakes at this test's own device, which each test may change before calling the
    // rule.
    void SetUp() override { g_device = &device; }
    void TearDown() override {
        EXPECT_EQ(device.openKeys, 0) << "a registry key was left open";
        g_device = nullptr;
    }
    RuleDevice Device() const { return RuleDevice{&FakeMac, &FakeOpen, &FakeQuery, &FakeClose}; }
    FakeDevice device;
};

// Both %s formats split at white space and each template takes its first part, so "john smith" and
// "CORP west" give "john" and "CORP".
RuleTexts DefaultRule(const std::string &user, const std::string &domain) {
    RuleTexts texts;
    texts.userFormat = "%s";
    texts.domainFormat = "%s";
    texts.userTemplate = "%Name1%";
    texts.domainTemplate = "%Domain1%";
    texts.user = user;
    texts.domain = domain;
    return texts;
}

// --- the rule's examples -----------------------------------------------------------------------

struct RuleCase {
    // Becomes the test's name through INSTANTIATE_TEST_SUITE_P, so it must be unique and usable as
    // an identifier.
    const char *name;
    // Runs on the DefaultRule("john smith", "CORP west") texts and the default device before
    // ApplyRule.
    std::function<void(RuleTexts &, FakeDevice &)> setUp;
    const char *name1, *name2, *domain1, *domain2;
    const char *user, *domain, *password;
};

// An expected part that the rule does not fill is written as "".
const RuleCase kRuleCases[] = {
    {"DefaultRuleStopsAtWhiteSpace", [](RuleTexts &, FakeDevice &) {},
     "john", "", "CORP", "", "john", "CORP", ""},
    {"EmptySampleGivesEmptyParts", [](RuleTexts &t, FakeDevice &) { t.user = ""; },
     "", "", "CORP", "", "", "CORP", ""},
    {"OnlyTheFirstOccurrenceIsReplaced",
     [](RuleTexts &t, FakeDevice &) { t.userTemplate = "%Name1%.%Name1%"; },
     "john", "", "CORP", "", "john.%Name1%", "CORP", ""},
    {"DevicePlaceholdersStayLiteralInTheDomain",
     [](RuleTexts &t, FakeDevice &) { t.domainTemplate = "%MAC_ADDRESS%-%NETBIOS_NAME%-%Domain1%"; },
     "john", "", "CORP", "", "john", "%MAC_ADDRESS%-%NETBIOS_NAME%-CORP", ""},
    // The user name's Domain placeholders come after its Name placeholders...
    {"PartTextExpandedLaterInTheUserName", [](RuleTexts &t, FakeDevice &) { t.user = "%Domain1%"; },
     "%Domain1%", "", "CORP", "", "CORP", "CORP", ""},
    // ...while the domain's come first, so a Name part inserted there stays as it is.
    {"PartTextLeftLiteralInTheDomain",
     [](RuleTexts &t, FakeDevice &) {
         t.user = "%Domain1%";
         t.domainTemplate = "%Domain1%-%Name1%";
     },
     "%Domain1%", "", "CORP", "", "CORP", "CORP-%Domain1%", ""},
    {"TwoPartsEach",
     [](RuleTexts &t, FakeDevice &) {
         // "%[^@]@%s" splits "john@sales" into "john" and "sales".
         t.user = "john@sales";
         t.userFormat = "%[^@]@%s";
         // "%[^.].%s" splits "corp.example" into "corp" and "example".
         t.domain = "corp.example";
         t.domainFormat = "%[^.].%s";
         // The doubled backslash is one character, so the user name comes out as sales, a
         // backslash, then "john.example".
         t.userTemplate = "%Name2%\\%Name1%.%Domain2%";
         t.domainTemplate = "%Domain1%/%Name2%";
     },
     "john", "sales", "corp", "example", "sales\\john.example", "corp/sales", ""},
    {"MacAddressInUpperCaseHex",
     [](RuleTexts &t, FakeDevice &) { t.userTemplate = "u-%MAC_ADDRESS%-%Name1%"; },
     "john", "", "CORP", "", "u-001A2B3C4D5E-john", "CORP", ""},
    {"NoMacAddressJoinsTheTexts",
     [](RuleTexts &t, FakeDevice &d) {
         // A failed address query replaces the placeholder with nothing, so "a%MAC_ADDRESS%b"
         // gives "ab".
         d.hasMac = false;
         t.userTemplate = "a%MAC_ADDRESS%b";
     },
     "john", "", "CORP", "", "ab", "CORP", ""},
    {"DeviceNameFromTheRegistry",
     [](RuleTexts &t, FakeDevice &) { t.userTemplate = "%Name1%@%NETBIOS_NAME%"; },
     "john", "", "CORP", "", "john@THIN-07", "CORP", ""},
    {"RegistryUnavailableJoinsTheTexts",
     [](RuleTexts &t, FakeDevice &d) {
         // The key does not open, so the query is never made and the placeholder becomes empty.
         d.keyOpens = false;
         t.userTemplate = "left%NETBIOS_NAME%right";
     },
     "john", "", "CORP", "", "leftright", "CORP", ""},
    {"UnreadableNameIsEmpty",
     [](RuleTexts &t, FakeDevice &d) {
         // The key opens but the query fails after filling the buffer with 'Z'. The expected
         // "leftright" shows those bytes are dropped, and TearDown checks the key was closed.
         d.valueReadable = false;
         t.userTemplate = "left%NETBIOS_NAME%right";
     },
     "john", "", "CORP", "", "leftright", "CORP", ""},
    {"PasswordRebuiltWhenAsked",
     [](RuleTexts &t, FakeDevice &) {
         // The password is built only when rebuildPassword is set; PasswordLeftAloneOtherwise
         // shows it stays empty otherwise.
         t.rebuildPassword = true;
         t.passwordTemplate = "%Name1%-%Domain1%-%MAC_ADDRESS%";
     },
     "john", "", "CORP", "", "john", "CORP", "john-CORP-001A2B3C4D5E"},
    {"PasswordLeftAloneOtherwise",
     [](RuleTexts &t, FakeDevice &) { t.passwordTemplate = "%Name1%-secret"; },
     "john", "", "CORP", "", "john", "CORP", ""},
    {"ConstantTemplates",
     [](RuleTexts &t, FakeDevice &) {
         // Templates without placeholders are copied as they are, while the parts are still split
         // from the samples.
         t.userTemplate = "guest";
         t.domainTemplate = "WORKGROUP";
     },
     "john", "", "CORP", "", "guest", "WORKGROUP", ""},
};

class RuleExamples : public RuleTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(RuleExamples, SplitAndRebuild) {
    const RuleCase &c = GetParam();
    RuleTexts texts = DefaultRule("john smith", "CORP west");
    c.setUp(texts, device);
    const RuleResult r = ApplyRule(texts, Device());
    EXPECT_EQ(r.name1, c.name1);
    EXPECT_EQ(r.name2, c.name2);
    EXPECT_EQ(r.domain1, c.domain1);
    EXPECT_EQ(r.domain2, c.domain2);
    EXPECT_EQ(r.user, c.user);
    EXPECT_EQ(r.domain, c.domain);
    EXPECT_EQ(r.password, c.password);
    // None of the listed formats is refused, so both problems must be None.
    EXPECT_EQ(r.userFormatProblem, FormatProblem::None);
    EXPECT_EQ(r.domainFormatProblem, FormatProblem::None);
}

INSTANTIATE_TEST_SUITE_P(Rule, RuleExamples, ::testing::ValuesIn(kRuleCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(RuleTest, MacIsAskedAfreshForEachTemplate) {
    RuleTexts texts = DefaultRule("john", "CORP");
    texts.userTemplate = "%MAC_ADDRESS%";
    texts.passwordTemplate = "%MAC_ADDRESS%";
    texts.rebuildPassword = true;
    ApplyRule(texts, Device());
    // Two templates hold the placeholder, and a count of 2 shows the address read for the user
    // name is not reused for the password.
    EXPECT_EQ(device.macCalls, 2);
}

// --- limits ------------------------------------------------------------------------------------

TEST_F(RuleTest, DeviceNameGetsOnlyTheRoomLeftInTheWorkingText) {
    // Longer than the room left, so the rule must cut it.
    device.name = std::string(300, 'N');
    char out[kRuleTextSize];
    RuleParts parts{};
    const std::string prefix(400, 'p');
    ExpandTemplate((prefix + "%NETBIOS_NAME%").c_str(), RuleTemplate::UserName, parts, Device(),
                   true, out);
    // The 400-byte prefix stays in the working text and the placeholder is removed, so the query
    // is offered 511 - 400 = 111 bytes.
    EXPECT_EQ(device.lastRoom, 511u - 400u);
    // The 111 bytes arrive with no terminator and end the text at exactly 511 bytes.
    EXPECT_EQ(std::string(out), prefix + std::string(111, 'N'));
}

TEST_F(RuleTest, WorkingTextNeverExceeds511Bytes) {
    RuleParts parts{};
    // A full 127-byte part, as the cases' counts below assume: 384 + 127 = 511 and 450 + 61 = 511.
    memset(parts.name1, 'n', kRulePartSize - 1);
    // The 16 spare '#' bytes reveal any write past the working text.
    char out[kRuleTextSize + 16];
    memset(out, '#', sizeof out);
    struct Case {
        const char *name;
        std::string templ;
        std::string expected;
    } cases[] = {
        {"template longer than the text", std::string(600, 't'), std::string(511, 't')},
        {"replacement pushes the tail out", std::string(450, 't') + "%Name1%" + "tail",
         std::string(450, 't') + std::string(61, 'n')},
        {"exactly 511", std::string(384, 't') + "%Name1%", std::string(384, 't') + std::string(127, 'n')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExpandTemplate(c.templ.c_str(), RuleTemplate::UserName, parts, Device(), true, out);
        EXPECT_EQ(std::string(out), c.expected);
        // The byte just past the working text must keep its '#' in every case.
        EXPECT_EQ(out[kRuleTextSize], '#') << "written past the working text";
    }
}

TEST(CharBoundary, CutsNeverSplitACharacter) {
    // "ä" is two bytes in UTF-8.
    const std::string umlauts = "a\xC3\xA4\xC3\xA4";
    struct Case {
        size_t limit;
        size_t expected;
    } cases[] = {{5, 5}, {4, 3}, {3, 3}, {2, 1}, {1, 1}, {0, 0}, {9, 5}};
    for (const Case &c : cases) {
        EXPECT_EQ(CharBoundaryAtMost(umlauts.data(), umlauts.size(), c.limit, true), c.expected)
            << "limit " << c.limit;
    }
}

class LocaleScope {
public:
    // The current locale's name is copied into a string because the pointer setlocale returns may
    // be overwritten by the next call.
    explicit LocaleScope(const char *name) : previous_(setlocale(LC_ALL, nullptr)) {
        ok_ = setlocale(LC_ALL, name) != nullptr;
    }
    // Restores the saved locale even when the test is skipped or fails.
    ~LocaleScope() { setlocale(LC_ALL, previous_.c_str()); }
    bool ok() const { return ok_; }

private:
    std::string previous_;
    bool ok_;
};

// In a double-byte locale the rule runs on the locale's bytes and still cuts between characters.
TEST_F(RuleTest, DoubleByteLocaleCutsBetweenCharacters) {
    LocaleScope gbk("zh_CN.GBK");
    // The locale may not be installed, so the test is skipped rather than failed.
    if (!gbk.ok()) GTEST_SKIP() << "no zh_CN.GBK locale (scripts/setup.sh generates it)";
    std::string wide;
    for (int i = 0; i < 251; ++i) wide += "\xE4\xB8\xAD";  // U+4E2D, two bytes in GBK
    RuleTexts texts = DefaultRule("abcdefghij", "CORP");
    texts.userTemplate = "xy%Name1%" + wide;
    const RuleResult r = ApplyRule(texts, Device());
    // 2 + 10 + 502 bytes would not fit: the last whole character ends at byte 510.
    std::string expected = "xyabcdefghij";
    for (int i = 0; i < 249; ++i) expected += "\xE4\xB8\xAD";
    EXPECT_EQ(r.user, expected);
    // The ten-byte part fits whole; only the working text is cut.
    EXPECT_EQ(r.name1, "abcdefghij");

    // A sample whose characters are GBK double bytes splits at the ASCII separator.
    texts = DefaultRule("\xE5\xBC\xA0\xE4\xB8\x89@\xE5\x8C\x97\xE4\xBA\xAC", "CORP");
    texts.userFormat = "%[^@]@%s";
    // Swaps the two parts around the '/', so the result is the part after '@', a '/', then the
    // part before it.
    texts.userTemplate = "%Name2%/%Name1%";
    EXPECT_EQ(ApplyRule(texts, Device()).user, "\xE5\x8C\x97\xE4\xBA\xAC/\xE5\xBC\xA0\xE4\xB8\x89");
}

// Text the locale cannot hold is not damaged: the run stays in UTF-8.
TEST_F(RuleTest, TextOutsideTheLocaleCharsetIsKept) {
    LocaleScope ascii("C");
    // The C standard guarantees the "C" locale exists, so a failure here is an error rather than a
    // skip.
    ASSERT_TRUE(ascii.ok());
    RuleTexts texts = DefaultRule("J\xC3\xBCrgen M\xC3\xBCller", "M\xC3\xBCnchen");
    const RuleResult r = ApplyRule(texts, Device());
    // %s splits at the space, so the user name is the first word with its two UTF-8 bytes intact,
    // and the domain has no space and stays whole.
    EXPECT_EQ(r.user, "J\xC3\xBCrgen");
    EXPECT_EQ(r.domain, "M\xC3\xBCnchen");
}

TEST_F(RuleTest, PartCutInsideACharacterIsShownReplaced) {
    LocaleScope utf8("C.UTF-8");
    ASSERT_TRUE(utf8.ok());
    // 126 ASCII bytes then "ä": the 127-byte part ends inside the character.
    RuleTexts texts = DefaultRule(std::string(126, 'a') + "\xC3\xA4", "CORP");
    const RuleResult r = ApplyRule(texts, Device());
    // The part is cut at 127 bytes, which leaves the first byte of "ä"; that stray byte appears as
    // the three bytes of U+FFFD.
    EXPECT_EQ(r.name1, std::string(126, 'a') + "\xEF\xBF\xBD");
}

// --- input formats -----------------------------------------------------------------------------

struct RefusedCase {
    const char *format;
    FormatProblem problem;
};

// Each format must be refused with its problem and leave both parts empty. They are filled with
// 'x' first, so the empty strings are written by SplitByFormat itself.
TEST(InputFormat, UnsafeFormatsAreRefusedAndAssignNothing) {
    const RefusedCase cases[] = {
        {"%d", FormatProblem::UnsupportedConversion},
        {"%s%n", FormatProblem::UnsupportedConversion},
        {"%ls", FormatProblem::UnsupportedConversion},
        {"%hs", FormatProblem::UnsupportedConversion},
        {"%ms", FormatProblem::UnsupportedConversion},
        {"%p", FormatProblem::UnsupportedConversion},
        {"%1$s", FormatProblem::UnsupportedConversion},
        {"%*n", FormatProblem::UnsupportedConversion},
        {"%*p", FormatProblem::UnsupportedConversion},
        {"%5*s", FormatProblem::UnsupportedConversion},
        {"%s %s %s", FormatProblem::TooManyParts},
        {"%c%[a]%s", FormatProblem::TooManyParts},
        {"%[abc", FormatProblem::UnfinishedSet},
        {"%[^]", FormatProblem::UnfinishedSet},
        {"%[]", FormatProblem::UnfinishedSet},
        {"%", FormatProblem::UnfinishedConversion},
        {"%s@%", FormatProblem::UnfinishedConversion},
        {"%12", FormatProblem::UnfinishedConversion},
        {"%*", FormatProblem::UnfinishedConversion},
    };
    for (const RefusedCase &c : cases) {
        SCOPED_TRACE(c.format);
        char part1[kRulePartSize], part2[kRulePartSize];
        memset(part1, 'x', sizeof part1);
        memset(part2, 'x', sizeof part2);
        // Three or more assigning conversions give TooManyParts, because only two parts exist.
        EXPECT_EQ(SplitByFormat(c.format, "john smith 42", part1, part2), c.problem);
        EXPECT_STREQ(part1, "");
        EXPECT_STREQ(part2, "");
    }
}

// Assigning conversions with no width, or with 0 or more than 127, get 127. Suppressed ones keep
// their width, and an overlong one is cut to 99999; "%%" and literals are copied unchanged.
TEST(InputFormat, WidthsAreBoundedToAPart) {
    struct Case {
        const char *format;
        const char *bounded;
    } cases[] = {
        {"%s", "%127s"},
        {"%0s", "%127s"},
        {"%500s@%3s", "%127s@%3s"},
        {"%c", "%c"},
        {"%200c", "%127c"},
        {"%[^@]@%*s %%", "%127[^@]@%*s %%"},
        {"%[]a]%*200d", "%127[]a]%*200d"},
        {"%*99999999999s", "%*99999s"},
        {"plain", "plain"},
    };
    for (const auto &c : cases) {
        std::string bounded;
        EXPECT_EQ(BoundScanFormat(c.format, &bounded), FormatProblem::None) << c.format;
        EXPECT_EQ(bounded, c.bounded) << c.format;
    }
}

TEST(InputFormat, LongTokensFillAPartAndNoMore) {
    // part1 has 8 spare '#' bytes so that a write at index kRulePartSize shows up.
    char part1[kRulePartSize + 8], part2[kRulePartSize];
    memset(part1, '#', sizeof part1);
    const std::string sample = std::string(300, 'u') + "@" + std::string(300, 'd');
    struct Case {
        const char *format;
        std::string part1, part2;
    } cases[] = {
        {"%s", std::string(127, 'u'), ""},
        {"%[^@]@%s", std::string(127, 'u'), ""},  // the scan stops at the 128th "u", not at "@"
        {"%*[^@]@%s", std::string(127, 'd'), ""},
        {"%300c", std::string(127, 'u'), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(SplitByFormat(c.format, sample.c_str(), part1, part2), FormatProblem::None);
        EXPECT_EQ(std::string(part1), c.part1);
        EXPECT_EQ(std::string(part2), c.part2);
        EXPECT_EQ(part1[kRulePartSize], '#') << "written past the part";
    }
}

// --- differential: the parts are what the C library's own sscanf gives ----------------------

void ExpectSameAsSscanf(const std::string &format, const std::string &sample) {
    char mine1[kRulePartSize], mine2[kRulePartSize];
    ASSERT_EQ(SplitByFormat(format.c_str(), sample.c_str(), mine1, mine2), FormatProblem::None)
        << format;
    // Zeroed so that parts sscanf leaves unassigned, and %c results without a terminator, compare
    // like SplitByFormat's empty, ended parts.
    char libc1[kRulePartSize] = {}, libc2[kRulePartSize] = {};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // Samples stay under 128 bytes and widths under 128, so no conversion here can overrun these
    // buffers (AddressSanitizer checks a "%Ns" against N + 1 bytes, whatever the sample).
    (void)sscanf(sample.c_str(), format.c_str(), libc1, libc2);
#pragma GCC diagnostic pop
    EXPECT_STREQ(mine1, libc1) << "format \"" << format << "\" sample \"" << sample << "\"";
    EXPECT_STREQ(mine2, libc2) << "format \"" << format << "\" sample \"" << sample << "\"";
}

// Every format is run against every sample: 22 formats by 12 samples give 264 comparisons.
TEST(InputFormat, PartsMatchTheCLibraryOnWrittenCases) {
    const char *formats[] = {"%s", "%s@%s", "%[^@]@%s", "%[^\\]\\%s", "%3c%s", "%*s %s",
                             "%5s%s", "%%%s", "%[a-z]%s", "%[]x]%s", "%[^]]]%s", " %s",
                             "%s%*d%s", "%c%c", "%0s %s", "%100s", "x%sy%s", "%*[^@]@%[^.]",
                             "%2c%*c%3c", "%s %*s %s", "%*5c%s", "%[^ ] %[^\n]"};
    const char *samples[] = {"", "john smith", "john@corp", "DOMAIN\\user", "%john", "]x]y z",
                             "abc123def", "xjohny corp", "  lead", "a@b.c", "12345 tail",
                             "one two three"};
    for (const char *format : formats)
        for (const char *sample : samples) ExpectSameAsSscanf(format, sample);
}

// Formats drawn from the accepted grammar, samples from a small alphabet that the formats'
// literals and sets also use, so that matches and mismatches both happen.
TEST(InputFormat, PartsMatchTheCLibraryOnGeneratedCases) {
    // A fixed seed repeats the same 3000 cases on every run, so any failure can be reproduced.
    std::mt19937 random(20261213);
    const std::string alphabet = "ab@. \\]^-%x1";
    auto pick = [&](const std::string &from) { return from[random() % from.size()]; };
    auto conversion = [&](bool suppressed) {
        std::string c = suppressed ? "%*" : "%";
        if (random() % 2) c += std::to_string(random() % 8);
        // Only suppressed conversions can draw case 3 and become "%*d", because an assigning %d is
        // refused as UnsupportedConversion.
        switch (random() % (suppressed ? 4 : 3)) {
        case 0: return c + "s";
        case 1: return c + "c";
        case 2: {
            std::string set = "[";
            if (random() % 2) set += '^';
            // A "]" right after "[" or "[^" is a member of the set, so it does not close it.
            if (random() % 3 == 0) set += ']';
            const int n = 1 + random() % 3;
            for (int i = 0; i < n; ++i) {
                char ch = pick("ab@.\\ x1-");
                set += ch;
            }
            return c + set + "]";
        }
        default: return c + "d";
        }
    };
    for (int round = 0; round < 3000; ++round) {
        std::string format;
        int assigning = 0;
        const int pieces = 1 + random() % 5;
        for (int i = 0; i < pieces; ++i) {
            switch (random() % 4) {
            case 0: format += pick("ab@. x"); break;
            case 1: format += "%%"; break;
            default: {
                // Once two conversions assign, every later one is suppressed, since a third would
                // give TooManyParts.
                const bool suppressed = assigning == 2 || random() % 3 == 0;
                if (!suppressed) ++assigning;
                format += conversion(suppressed);
            }
            }
        }
        std::string sample;
        // Samples have at most 23 bytes, well under the 128 that ExpectSameAsSscanf relies on.
        const int length = random() % 24;
        for (int i = 0; i < length; ++i) sample += pick(alphabet);
        ExpectSameAsSscanf(format, sample);
        // Stops at the first mismatch, so one bad case does not repeat its failure thousands of
        // times.
        if (HasFatalFailure() || HasNonfatalFailure()) return;
    }
}

}  // namespace
