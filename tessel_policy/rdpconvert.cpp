// The RDP client's argument vector: how it logs on, and the keyboard layout it uses.
#include <algorithm>
#include <cstring>

#include "gowned.h"
#include "hostapi.h"
#include "tessel_policy.h"
#include "utf16field.h"

// LanguageRow returns the first row whose guLanguageID matches, and that row's rdpstring becomes
// the layout text.
const G_LANGTYPE stSupportedLangEx[SUPPORTED_LANG_COUNT] = {
    {"Belgian Dutch", "kbdmsbelgian.dll", 1252, 850, 0x0813, 0, 0, "NL", "nl-be", "Belgian Dutch"},
    {"Belgian French", "kbdmsbelgian.dll", 1252, 850, 0x080C, 1, 0, "FR", "fr-be", "Belgian French"},
    {"Canadian Eng", "kbdmsmulcan.dll", 1252, 850, 0x1009, 2, 0, "EN", "en-us",
     "Canadian English (Multilingual)"},
    {"Canadian French", "kbdmsfrecan.dll", 1252, 850, 0x0C0C, 3, 0, "FR", "fr-ca", "Canadian French"},
    {"Czech", "kbdmsczech.dll", 1252, 852, 0x0405, 4, 0, "CS", "cs", "Czech"},
    {"Danish", "kbdmsdanish.dll", 1252, 850, 0x0406, 5, 0, "DA", "da", "Danish"},
    {"Dutch", "kbdmsdutch.dll", 1252, 850, 0x0413, 6, 0, "NL", "nl", "Dutch"},
    {"English (UK)", "kbdmsbritish.dll", 1252, 850, 0x0809, 7, 0, "EN", "en-gb", "British"},
    {"English (US)", "kbdmsusa.dll", 1252, 850, 0x0409, 8, 0, "EN", "en-us", "US"},
    {"English (US International)", "kbdmsengusinter.dll", 1252, 850, 0x20409, 9, 0, "EN", "us-intl",
     "US-International"},
    {"Finnish", "kbdmsfinnish.dll", 1252, 850, 0x040B, 10, 0, "FI", "fi", "Finnish"},
    {"French", "kbdmsfrench.dll", 1252, 850, 0x040C, 11, 0, "FR", "fr", "French"},
    {"German", "kbdmsGerman.dll", 1252, 850, 0x0407, 12, 0, "DE", "de", "German"},
    {"Greek", "kbdmsGreek.dll", 1253, 737, 0x0408, 13, 0, "EL", "el", "Greek"},
    {"Hebrew", "kbdmshebrew.dll", 1255, 862, 0x040D, 14, 0, "HE", "he", "Hebrew"},
    {"Hungarian", "kbdmshung.dll", 1250, 852, 0x040E, 15, 0, "HU", "hu", "Hungarian"},
    {"Italian", "kbdmsitalian.dll", 1252, 852, 0x0410, 16, 0, "IT", "it", "Italian"},
    {"Norwegian", "kbdmsnorwegian.dll", 1252, 850, 0x0414, 17, 0, "NO", "no", "Norwegian"},
    {"Polish", "kbdmsusa.dll", 1250, 852, 0x0415, 18, 0, "PL", "pl", "Polish (Programmers)"},
    {"Portuguese", "kbdmsportuguese.dll", 1252, 850, 0x0816, 19, 0, "PT", "pt", "Portuguese"},
    {"Portuguese (Brazil)", "kbdmsportuguesebrazil.dll", 1252, 850, 0x0416, 20, 0, "PT", "pt-br",
     "Brazilian (ABNT)"},
    {"Romanian", "kbdmsusa.dll", 1250, 852, 0x0418, 21, 0, "RO", "en-us", "Romanian"},
    {"Russian", "kbdmsusa.dll", 1251, 866, 0x0419, 22, 0, "RU", "ru", "Russian"},
    {"Slovak", "kbdmsusa.dll", 1250, 852, 0x041B, 23, 0, "SK", "sk", "Slovak"},
    {"Slovenian", "kbdmsusa.dll", 1250, 852, 0x0424, 24, 0, "SL", "sl", "Slovenian"},
    {"Spanish", "kbdmsspanish.dll", 1252, 850, 0x040A, 25, 0, "ES", "es", "Spanish"},
    {"Swedish", "kbdmsswedish.dll", 1252, 850, 0x041D, 26, 0, "SV", "sv", "Swedish"},
    {"Swiss French", "kbdmsswissfren.dll", 1252, 850, 0x100C, 27, 0, "FR", "fr-ch", "Swiss French"},
    {"Swiss German", "kbdmsswissgerm.dll", 1252, 850, 0x0807, 28, 0, "DE", "de-ch", "Swiss German"},
    {"Turkish", "kbdmsusa.dll", 1254, 857, 0x041F, 29, 0, "TR", "tr", "Turkish (Q)"},
    {"Japanese", "kbdmsusa.dll", 1252, 850, 0x0411, 30, 0, "JP", "ja", ""},
    {"Japanese IME", "kbdmsusa.dll", 1252, 850, 0xE0010411, 31, 0, "JP", "ja", "Japanese (JIS)"},
    {"Croatian", "kbdmsusa.dll", 1250, 852, 0x041A, 32, 0, "HR", "hr", "Croatian"},
    {"Swedish (Finland)", "kbdfi1.dll", 1252, 850, 0x081D, 33, 0, "SV", "sv", "Swedish"},
    {"German (IBM)", "kbdgr1.dll", 1252, 850, 0x10407, 34, 0, "DE", "de", "German"},
    // Repeats language 8 without a name; a search by language number never reaches it.
    {"", "kbdmsusa.dll", 1252, 850, 0x0409, 8, 0, "", "en-us", ""},
};

namespace {

// Language used when the keyboard record is missing or disabled.
constexpr DWORD kDefaultLanguage = 8;
// Index of the fallback row, the "English (US)" entry, used when no row matches.
constexpr int kDefaultRow = 8;
// Size of the buffer that made_argv_rdp hands to Getlayout4policyvdm, which takes no size and
// copies a table string together with its terminator.
constexpr size_t kLayoutBufferSize = 260;

// Entry i of the record's language array, which runs on past the one entry declared; read
// from the page itself so that no access leaves it.
DWORD LanguageAt(const BYTE (&page)[POLICY_PAGE_SIZE], DWORD i) {
    DWORD id = 0;
    // The entry's address is computed as a byte offset (array start, plus i entries, plus the
    // field offset), so no index goes past the declared one-entry array.
    memcpy(&id, page + offsetof(KEYBOARD_SUBCLASS_DATA, LanguagesArray) + i * sizeof(KEYBOARD_LANGUAGE) +
                    offsetof(KEYBOARD_LANGUAGE, dwLanguageID),
           sizeof id);
    return id;
}

// The language the thin client's keyboard record prefers: its default language when that is
// one of its languages, else its first one. The count is the record's own claim, so only the
// entries inside the page that was read are looked at.
DWORD KeyboardLanguage(const BYTE (&page)[POLICY_PAGE_SIZE]) {
    const auto &record = *reinterpret_cast<const KEYBOARD_SUBCLASS_DATA *>(page);
    // For example, a record that claims 1000 languages is searched only up to
    // KEYBOARD_MAX_LANGUAGES entries.
    const DWORD count = std::min(record.dwNumberOfLanguages, KEYBOARD_MAX_LANGUAGES);
    for (DWORD i = 0; i < count; ++i)
        if (LanguageAt(page, i) == record.dwDefaultLanguageID) return record.dwDefaultLanguageID;
    // Entry 0 is read even when the count is zero. With a zeroed page this gives 0, which then
    // matches no row unless the table has one.
    return LanguageAt(page, 0);
}

// First match wins, and an unmatched language falls back to the default row.
const G_LANGTYPE &LanguageRow(DWORD language) {
    for (const G_LANGTYPE &row : stSupportedLangEx)
        if (row.guLanguageID == language) return row;
    return stSupportedLangEx[kDefaultRow];
}

// A text that does not convert still takes its place in the vector, as an empty one.
char *TextEntry(const WCHAR16 *field, size_t capacity) {
    // ReadUtf16Field returns a heap string, or null when the field does not convert.
    char *text = ReadUtf16Field(field, capacity);
    return text != nullptr ? text : g_strdup("");
}

template <size_t N>
char *TextEntry(const WCHAR16 (&field)[N]) {
    return TextEntry(field, N);
}

// Fills argv from index 0 and returns how many entries it wrote: -D when automatic logon is off,
// -V when bUseUserInfo52 is set, otherwise -A followed by user, domain and password. Every entry
// is heap memory freed with g_free.
int LogonEntries(const RDP_DATA &rdp, char **argv) {
    if (rdp.bAutomaticLogon == 0) {
        argv[0] = g_strdup("-D");
        return 1;
    }
    if (rdp.bUseUserInfo52 != 0) {
        argv[0] = g_strdup("-V");
        return 1;
    }
    argv[0] = g_strdup("-A");
    argv[1] = TextEntry(rdp.wszUserName);
    argv[2] = TextEntry(rdp.wszDomain);
    argv[3] = TextEntry(rdp.wszPassword);
    return 4;
}

}  // namespace

// Returns 0 and leaves argv untouched when either pointer is null. Otherwise argv needs room for
// up to six entries: four for logon plus the layout pair.
int made_argv_rdp(LPVOID lpDataRDP, char **argv) {
    if (lpDataRDP == nullptr || argv == nullptr) return 0;
    const RDP_DATA &rdp = static_cast<const VDICONNECTIONINFORDP_POLICY *>(lpDataRDP)->stConn.sRDPData;
    int count = LogonEntries(rdp, argv);
    char layout[kLayoutBufferSize] = {};
    // Getlayout4policyvdm returns 1 for any non-null buffer, so the -k pair is always appended
    // here.
    if (Getlayout4policyvdm(layout)) {
        argv[count++] = g_strdup("-k");
        argv[count++] = g_strdup(layout);
    }
    return count;
}

// Falls back to the default language when ReadPolicy returns 0 or the record is disabled. The
// zeroed buffer makes bEnable read 0 when nothing was read.
BOOL Getlayout4policyvdm(char *stLayout) {
    if (stLayout == nullptr) return 0;
    alignas(KEYBOARD_SUBCLASS_DATA) BYTE buffer[POLICY_PAGE_SIZE] = {};
    const DWORD status = ReadPolicy(buffer, sizeof buffer, SYSTEM_CLASS, KEYBOARD_SUBCLASS_ID,
                                    POLICY_READ_ALL);
    const bool enabled = reinterpret_cast<const KEYBOARD_SUBCLASS_DATA *>(buffer)->bEnable != 0;
    const DWORD language = status != 0 && enabled ? KeyboardLanguage(buffer) : kDefaultLanguage;
    const char *name = LanguageRow(language).rdpstring;
    // Copies the table string and its terminator with no bound, so stLayout must be large enough
    // for the longest rdpstring.
    memcpy(stLayout, name, strlen(name) + 1);
    return 1;
}
