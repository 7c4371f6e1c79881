// The install and uninstall hook: event 1 carries the display policy's screen-saver timeout
// into the VMware client's configuration, event 3 removes the plug-in's records.
#include <glib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hostapi.h"
#include "shellword.h"
#include "sysroot.h"

#define TESSEL_EXPORT __attribute__((visibility("default")))

extern "C" {
TESSEL_EXPORT int ProcessPlugsInReg(DWORD dwClass, void *pParam, DWORD dwParam, HWND hWndParent);
// A module handle kept for the host; nothing here reads or writes it.
TESSEL_EXPORT void *hInstRes_Glob = nullptr;
}
TESSEL_EXPORT void InstallSettings();
TESSEL_EXPORT void UnInstallSettings();

namespace {

constexpr char kVmwareConfig[] = "/etc/vmware/config";
constexpr size_t kCommandSize = 1024;
constexpr DWORD kAdvancedOffset = 2048;
constexpr size_t kParamByte = 13;
constexpr BYTE kScreenSaverBits = 0x07;

enum : DWORD { kEventInstall = 1, kEventRemove = 3 };

struct ScreenSaver {
    bool on = false;
    DWORD minutes = 0;
};

// Formats into the fixed command buffer and runs it; a command that does not fit is refused,
// never cut. The exit status is not looked at: a missing file simply stays as it is.
template <typename... Args>
void RunCommand(const char *format, Args... args) {
    char command[kCommandSize];
    const int n = snprintf(command, sizeof command, format, args...);
    if (n < 0 || static_cast<size_t>(n) >= sizeof command) {
        g_log(nullptr, G_LOG_LEVEL_WARNING, "tessel_registry: command for %s too long, not run\n",
              kVmwareConfig);
        return;
    }
    const int status = system(command);
    (void)status;
}

// The advanced display record, when stored, overrides the plain one.
ScreenSaver ReadScreenSaver() {
    alignas(DISPLAY_SUBCLASS_DATA) BYTE buffer[POLICY_PAGE_SIZE] = {};
    ScreenSaver result;
    auto take = [&result](const BYTE *at) {
        DISPLAY_SUBCLASS_DATA record;
        memcpy(&record, at, sizeof record);
        result.on = record.dwEnableScreenSaver != 0;
        result.minutes = record.dwScreenSaverTime;
    };
    if (ReadPolicy(buffer, POLICY_PAGE_SIZE, SYSTEM_CLASS, DISPLAY_SUBCLASS_ID, POLICY_READ_ALL) != 0)
        take(buffer);
    if (ReadPolicy(buffer + kAdvancedOffset, POLICY_PAGE_SIZE - kAdvancedOffset, SYSTEM_CLASS,
                   DISPLAY_ADVANCED_SUBCLASS_ID, POLICY_READ_DEVICE) != 0)
        take(buffer + kAdvancedOffset);
    return result;
}

// The client wants seconds, a little under the thin client's own delay. Wraps in 32 bits like
// the host's arithmetic, so no stored value is out of range.
int32_t TimeoutSeconds(DWORD minutes) { return static_cast<int32_t>(minutes * 60u - 5u); }

void SyncScreenSaver(const void *pParam) {
    if (pParam == nullptr || (static_cast<const BYTE *>(pParam)[kParamByte] & kScreenSaverBits) == 0)
        return;
    const ScreenSaver saver = ReadScreenSaver();
    const std::string path = ShellPath(SystemPath(kVmwareConfig));
    RunCommand("sed -i '/mks.x.screenSaverTimeout/d' %s", path.c_str());
    if (saver.on) RunCommand("echo mks.x.screenSaverTimeout = %d >> %s", TimeoutSeconds(saver.minutes), path.c_str());
}

void DeleteRecords() {
    for (DWORD subclass : {VDM_SUBCLASS, RDP_SUBCLASS, CMDLINE_SUBCLASS, PERSIST_SUBCLASS})
        DeletePolicy(TESSEL_CLASS, subclass, POLICY_WRITE);
}

}  // namespace

int ProcessPlugsInReg(DWORD, void *pParam, DWORD dwParam, HWND) {
    if (dwParam == kEventInstall) SyncScreenSaver(pParam);
    else if (dwParam == kEventRemove) DeleteRecords();
    return 1;
}

void InstallSettings() {}
void UnInstallSettings() {}
