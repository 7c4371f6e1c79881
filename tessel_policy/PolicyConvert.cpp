// Apply entry points: carry the inventory tag and the persistence switch into the inventory
// agent's configuration file.
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "gowned.h"
#include "hostapi.h"
#include "shellword.h"
#include "sysroot.h"
#include "tessel_policy.h"
#include "utf16field.h"

RDP_GLOBAL_SUBCLASS stGlobalSettings;
LPVOID g_lpVoid = nullptr;

namespace {

constexpr char kAgentConfig[] = "/etc/ocsinventory-agent/ocsinventory-agent.cfg";
constexpr size_t kCommandSize = 4096;
constexpr int kAppliedAll = 0x30000001;
constexpr int kAppliedUserOnly = 0x10000001;
// Units of command text that can stand in a whole-page record behind its fixed part.
constexpr size_t kCmdTextCapacity = (POLICY_PAGE_SIZE - offsetof(VDMLXCMD_POLICY, stData.wszcmd)) / 2;

// The exit status of an edit is not looked at: the host treats the apply as done either way.
void RunShell(const char *command) {
    const int status = system(command);
    (void)status;
}

// Warnings name the file that is really edited, sysroot included.
void Warn(const char *format) {
    g_log(nullptr, G_LOG_LEVEL_WARNING, format, SystemPath(kAgentConfig).c_str());
}

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

// True when no byte below 0x80 can be part of a multibyte character of `locale`: UTF-8, the EUC
// encodings and every single-byte encoding. GBK, BIG5 and Shift-JIS fail: a backslash can be the
// second byte of one of their characters.
bool AsciiBytesStandAlone(locale_t locale) {
    const locale_t previous = uselocale(locale);
    bool alone = true;
    for (int lead = 0x80; lead <= 0xFF && alone; ++lead) {
        for (int next = 0x01; next < 0x80 && alone; ++next) {
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(next)};
            mbstate_t state{};
            const size_t n = mbrtowc(nullptr, pair, sizeof pair, &state);
            alone = n != 2 && n != static_cast<size_t>(-2);
        }
    }
    uselocale(previous);
    return alone;
}

// The locale name that sed's character handling takes from the environment.
std::string ShellLocaleName() {
    for (const char *variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char *value = getenv(variable);
        if (value != nullptr && *value != '\0') return strcmp(value, "POSIX") == 0 ? "C" : value;
    }
    return "C";
}

// sed runs in the locale that the environment names, which need not be the one this process
// set. Our escapes only mean the same to sed when it splits the text into the same characters.
bool ShellSplitsCharactersLikeUs() {
    const std::string name = ShellLocaleName();
    if (name == setlocale(LC_CTYPE, nullptr)) return true;
    locale_t shell = newlocale(LC_CTYPE_MASK, name.c_str(), nullptr);
    // A locale the environment names but the system lacks leaves sed in the C locale.
    if (shell == nullptr) shell = newlocale(LC_CTYPE_MASK, "C", nullptr);
    if (shell == nullptr) return false;
    const bool same = strcmp(nl_langinfo(CODESET), nl_langinfo_l(CODESET, shell)) == 0;
    const bool safe = same || (AsciiBytesStandAlone(shell) && AsciiBytesStandAlone(uselocale(nullptr)));
    freelocale(shell);
    return safe;
}

enum class TagProblem { None, LineBreak, BadCharacter, ForeignShellLocale };

// One character of the tag as it must stand inside the single-quoted sed replacement:
// backslash, slash and ampersand mean something to sed and are escaped for it; a single quote
// ends the shell word and is written as '\''. A multibyte character is never split by an escape.
// sed finds the end of the replacement character by character but reads its escapes byte by
// byte, so a character with an ASCII byte inside (the backslash in GBK's 0x81 0x5C) means
// different things to the two readings: it is written as sed's \xHH escapes, which both read
// alike. Any other multibyte character is copied whole.
TagProblem EscapeCharacter(std::string_view character, std::string *out) {
    if (character.size() == 1) {
        const char c = character[0];
        if (c == '\n' || c == '\r') return TagProblem::LineBreak;
        if (c == '\\' || c == '/' || c == '&') *out += '\\';
        if (c == '\'') *out += "'\\''";
        else *out += c;
        return TagProblem::None;
    }
    if (std::none_of(character.begin(), character.end(), [](char c) { return (c & 0x80) == 0; })) {
        *out += character;
        return TagProblem::None;
    }
    for (char c : character) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20) return TagProblem::BadCharacter;
        char hex[5];
        snprintf(hex, sizeof hex, "\\x%02x", byte);
        *out += hex;
    }
    return TagProblem::None;
}

// The tag, in the locale's encoding, escaped character by character.
TagProblem EscapeTag(std::string_view tag, std::string *out) {
    out->clear();
    if (!IsAscii(tag) && !ShellSplitsCharactersLikeUs()) return TagProblem::ForeignShellLocale;
    mbstate_t state{};
    for (size_t at = 0; at < tag.size();) {
        const size_t n = mbrtowc(nullptr, tag.data() + at, tag.size() - at, &state);
        if (n == 0 || n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2))
            return TagProblem::BadCharacter;
        const TagProblem problem = EscapeCharacter(tag.substr(at, n), out);
        if (problem != TagProblem::None) return problem;
        at += n;
    }
    return TagProblem::None;
}

void WarnRefusedTag(TagProblem problem) {
    switch (problem) {
        case TagProblem::LineBreak: Warn("tessel_policy: tag holds a line break, %s left unchanged\n"); break;
        case TagProblem::BadCharacter:
            Warn("tessel_policy: tag is not valid text in this locale, %s left unchanged\n");
            break;
        case TagProblem::ForeignShellLocale:
            Warn("tessel_policy: the shell's locale would read the tag differently, %s left unchanged\n");
            break;
        case TagProblem::None: break;
    }
}

// Formats into the fixed command buffer; a command that does not fit is refused, never cut.
template <typename... Args>
bool FormatCommand(char (&command)[kCommandSize], const char *format, Args... args) {
    const int n = snprintf(command, sizeof command, format, args...);
    if (n < 0 || static_cast<size_t>(n) >= sizeof command) {
        Warn("tessel_policy: command for %s too long, not run\n");
        return false;
    }
    return true;
}

void ApplyCmdLine(DWORD dwReadFlags) {
    alignas(VDMLXCMD_POLICY) BYTE buffer[POLICY_PAGE_SIZE] = {};
    const DWORD status = ReadPolicy(buffer, sizeof buffer, TESSEL_CLASS, CMDLINE_SUBCLASS, dwReadFlags);
    const auto *record = reinterpret_cast<const VDMLXCMD_POLICY *>(buffer);
    if (status != 0 && record->header.dwLength != 0 && record->stData.bEnable != 0)
        SaveCMDLinefrompolicy(buffer);
}

void ApplyPersist(DWORD dwReadFlags) {
    ENABLER_SUBCLASS record{};
    ReadPolicy(&record, sizeof record, TESSEL_CLASS, PERSIST_SUBCLASS, dwReadFlags);
    SavePersistLine2script(record.stEnabler.bEnable);
}

bool InstallationEnabled() {
    INSTALLATION_POLICY_SUBCLASS record{};
    const DWORD status = ReadPolicy(&record, sizeof record, INSTALLATION_CLASS, TESSEL_CLASS,
                                    POLICY_READ_DEVICE);
    return status != 0 && record.stConfig.bEnable != 0;
}

void ApplySubclassList(const WORD *ids, DWORD dwReadFlags) {
    for (; *ids != 0; ++ids) {
        if (*ids == CMDLINE_SUBCLASS)
            ApplyCmdLine(dwReadFlags);
        else if (*ids == PERSIST_SUBCLASS)
            ApplyPersist(dwReadFlags);
    }
}

}  // namespace

extern "C" int ApplyPolicy(DWORD dwClass, LPVOID lpSubClass) {
    if (dwClass != TESSEL_CLASS && dwClass != TESSEL_CLASS_USER_ONLY) return 0;
    if (!InstallationEnabled()) return 1;
    const DWORD dwReadFlags = dwClass == TESSEL_CLASS ? POLICY_READ_DEVICE : POLICY_READ_USER;
    if (lpSubClass != nullptr) {
        ApplySubclassList(static_cast<const WORD *>(lpSubClass), dwReadFlags);
    } else {
        ApplyCmdLine(POLICY_READ_ALL);
        ApplyPersist(POLICY_READ_ALL);
    }
    return kAppliedAll;
}

extern "C" int ApplyUserOnlyPolicy(DWORD dwClass, LPVOID lpSubClass) {
    if (dwClass != TESSEL_CLASS_USER_ONLY) return 0;
    if (!InstallationEnabled()) return 0;
    if (lpSubClass != nullptr) {
        ApplySubclassList(static_cast<const WORD *>(lpSubClass), POLICY_READ_USER);
    } else {
        ApplyCmdLine(POLICY_USER_IMPOSED);
        ApplyPersist(POLICY_READ_ALL);
    }
    return kAppliedUserOnly;
}

int SaveGlobalDataToReg(LPVOID, DWORD) { return 1; }

void SaveCMDLinefrompolicy(gpointer pCMD) {
    if (pCMD == nullptr) return;
    // The record lies in a whole-page buffer; its text is never read past that page.
    const auto *record = static_cast<const VDMLXCMD_POLICY *>(pCMD);
    if (Utf16FieldLength(record->stData.wszcmd, kCmdTextCapacity) == kCmdTextCapacity)
        Warn("tessel_policy: stored tag for %s runs past its page, cut there\n");
    GText utf8(ReadUtf16Field(record->stData.wszcmd, kCmdTextCapacity));
    if (!utf8) {
        Warn("tessel_policy: tag for %s is not valid text, left unchanged\n");
        return;
    }
    GText local(g_locale_from_utf8(utf8.get(), -1, nullptr, nullptr, nullptr));
    utf8.reset();
    if (!local) {
        Warn("tessel_policy: tag cannot be written in this locale, %s left unchanged\n");
        return;
    }
    SaveCMDLine2script(local.get());
}

void SaveCMDLine2script(char *line) {
    if (line == nullptr) return;
    std::string tag;
    const TagProblem problem = EscapeTag(line, &tag);
    if (problem != TagProblem::None) {
        WarnRefusedTag(problem);
        return;
    }
    const std::string path = ShellPath(SystemPath(kAgentConfig));
    char command[kCommandSize];
    if (!FormatCommand(command, "sed -i 's/TAG=.*/TAG=%s/g' %s", tag.c_str(), path.c_str())) return;
    g_print("SaveCMDLine2script = %s\n", command);
    RunShell(command);
}

void SavePersistLine2script(int value) {
    const std::string path = ShellPath(SystemPath(kAgentConfig));
    char command[kCommandSize];
    if (!FormatCommand(command, "sed -i '/PERSIST=/c\\PERSIST=%d;\\' %s", value, path.c_str())) return;
    RunShell(command);
}
