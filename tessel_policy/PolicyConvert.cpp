// Apply entry points: carry the inventory tag and the persistence switch into the inventory
// agent's configuration file.
#include <cstdio>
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

void Warn(const char *format, const char *detail) {
    g_log(nullptr, G_LOG_LEVEL_WARNING, format, detail);
}

// The tag as it must stand inside the single-quoted sed replacement: backslash, slash and
// ampersand mean something to sed and are escaped for it; a single quote ends the shell word
// and is written as '\''. A line break cannot be part of one configuration line, so such a
// tag is refused (false).
bool EscapeTag(std::string_view tag, std::string *out) {
    out->clear();
    for (char c : tag) {
        switch (c) {
            case '\n':
            case '\r':
                return false;
            case '\\':
            case '/':
            case '&':
                *out += '\\';
                *out += c;
                break;
            case '\'':
                *out += "'\\''";
                break;
            default:
                *out += c;
        }
    }
    return true;
}

// Formats into the fixed command buffer; a command that does not fit is refused, never cut.
template <typename... Args>
bool FormatCommand(char (&command)[kCommandSize], const char *format, Args... args) {
    const int n = snprintf(command, sizeof command, format, args...);
    if (n < 0 || static_cast<size_t>(n) >= sizeof command) {
        Warn("tessel_policy: command for %s too long, not run\n", kAgentConfig);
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
    GText utf8(ReadUtf16Field(record->stData.wszcmd, kCmdTextCapacity));
    if (!utf8) {
        Warn("tessel_policy: tag in %s is not valid text, left unchanged\n", kAgentConfig);
        return;
    }
    GText local(g_locale_from_utf8(utf8.get(), -1, nullptr, nullptr, nullptr));
    utf8.reset();
    if (!local) {
        Warn("tessel_policy: tag cannot be written in this locale, %s left unchanged\n", kAgentConfig);
        return;
    }
    SaveCMDLine2script(local.get());
}

void SaveCMDLine2script(char *line) {
    if (line == nullptr) return;
    std::string tag;
    if (!EscapeTag(line, &tag)) {
        Warn("tessel_policy: tag holds a line break, %s left unchanged\n", kAgentConfig);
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
