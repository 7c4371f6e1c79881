// Calls one library entry point (or all of them) again and again, as the host would over a long
// uptime, releasing whatever the caller owns. Run under valgrind it shows what a call leaves
// behind; its resident size after each round of calls shows whether memory grows.
//
//   tessel_calls ENTRY|all COUNT [--rss-every N]
//
// The store ($TESSEL_POLICY_STORE) and system root ($TESSEL_SYSROOT) are prepared by the
// caller (scripts/robustness.sh). The install hook and the printer library are loaded with
// dlopen from the paths given at build time, as the host loads them.
#include <dlfcn.h>
#include <glib.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "hostapi.h"
#include "tessel_policy.h"

namespace {

using HookFunction = int (*)(DWORD, void *, DWORD, void *);
using VoidFunction = void (*)();
using PrinterFunction = int (*)(char **);

constexpr int kVectorSize = 128;

// The caller's argument array: every entry a heap string released with g_free. The desktop
// client's comes with the program name in entry 0; the RDP client's is filled from entry 0.
struct Vector {
    std::array<char *, kVectorSize> entries{};
    explicit Vector(const char *program = nullptr) { entries[0] = g_strdup(program); }
    ~Vector() {
        for (char *entry : entries) g_free(entry);
    }
    Vector(const Vector &) = delete;
    Vector &operator=(const Vector &) = delete;
};

// A record read as the library reads it, into a whole page.
struct Page {
    void *data = g_malloc0(POLICY_PAGE_SIZE);
    Page(DWORD cls, DWORD subclass) { ReadPolicy(data, POLICY_PAGE_SIZE, cls, subclass, POLICY_READ_ALL); }
    ~Page() { g_free(data); }
    Page(const Page &) = delete;
    Page &operator=(const Page &) = delete;
};

void *Symbol(const char *library, const char *name) {
    static void *handles[2] = {};
    static const char *paths[2] = {};
    int slot = std::strcmp(library, TESSEL_REGISTRY_LIBRARY) == 0 ? 0 : 1;
    if (handles[slot] == nullptr) {
        handles[slot] = dlopen(library, RTLD_NOW | RTLD_LOCAL);
        paths[slot] = library;
    }
    void *symbol = handles[slot] != nullptr ? dlsym(handles[slot], name) : nullptr;
    if (symbol == nullptr) {
        fprintf(stderr, "tessel_calls: %s has no %s\n", paths[slot], name);
        exit(2);
    }
    return symbol;
}

void CallReadPolicy() { Page page(TESSEL_CLASS, VDM_SUBCLASS); }

void CallWritePolicy() {
    Page page(TESSEL_CLASS, CMDLINE_SUBCLASS);
    WritePolicy(page.data, sizeof(VDMLXCMD_POLICY), TESSEL_CLASS, CMDLINE_SUBCLASS, 8);
}

void CallDeletePolicy() {
    Page page(TESSEL_CLASS, CMDLINE_SUBCLASS);
    WritePolicy(page.data, sizeof(VDMLXCMD_POLICY), TESSEL_CLASS, 99, 8);
    DeletePolicy(TESSEL_CLASS, 99, 8);
}

void CallRegistry() {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"Ident", 0, 0, &key) != 0) return;
    BYTE data[512];
    DWORD size = sizeof data;
    DWORD type = 0;
    RegQueryValueEx(key, L"Name", nullptr, &type, data, &size);
    RegCloseKey(key);
}

void CallGetMac() {
    unsigned char mac[6];
    GetMacOfTheFirstIf(mac);
}

void CallCredentials() {
    USERINFO info = {g_strdup("typed-user"), g_strdup("typed-password"), g_strdup("typed-domain")};
    GetUnitsWithCredential(&info, 12);
    g_free(info.gch2User);
    g_free(info.gch2Password);
    g_free(info.gch2Domain);
}

void CallApplyPolicy() {
    WORD subclasses[] = {CMDLINE_SUBCLASS, PERSIST_SUBCLASS, 0};
    ApplyPolicy(TESSEL_CLASS, subclasses);
}

void CallApplyUserOnlyPolicy() {
    WORD subclasses[] = {CMDLINE_SUBCLASS, PERSIST_SUBCLASS, 0};
    ApplyUserOnlyPolicy(TESSEL_CLASS_USER_ONLY, subclasses);
}

void CallSaveCMDLinefrompolicy() {
    Page page(TESSEL_CLASS, CMDLINE_SUBCLASS);
    SaveCMDLinefrompolicy(page.data);
}

void CallSaveCMDLine2script() {
    char line[] = "robust";
    SaveCMDLine2script(line);
}

void CallSavePersistLine2script() { SavePersistLine2script(1); }
void CallSaveGlobalDataToReg() { SaveGlobalDataToReg(nullptr, 0); }

void CallGetVDMFromPolicy() {
    Vector desktop("vdm-client"), rdp;
    int rdpCount = 0;
    GetVDMFromPolicy(kVectorSize, desktop.entries.data(), rdp.entries.data(), &rdpCount);
}

void CallMadeArgvVdmdesktop() {
    Page vdm(TESSEL_CLASS, VDM_SUBCLASS), rdpRecord(TESSEL_CLASS, RDP_SUBCLASS);
    Vector desktop("vdm-client");
    made_argv_vdmdesktop(vdm.data, rdpRecord.data, 12, desktop.entries.data());
}

void CallMadeArgvRdp() {
    Page rdpRecord(TESSEL_CLASS, RDP_SUBCLASS);
    Vector rdp;
    made_argv_rdp(rdpRecord.data, rdp.entries.data());
}

void CallGetlayout() {
    char layout[260] = {};
    Getlayout4policyvdm(layout);
}

void CallPrintersViaPolicy() {
    Vector rdp;
    GetPrinters2rdpfromCapExvdm(rdp.entries.data() + 1);
}

void CallPrinterLibrary() {
    Vector rdp;
    reinterpret_cast<PrinterFunction>(Symbol(TESSEL_PRINTER_LIBRARY, "GetPrinters2rdpfromCapEx"))(
        rdp.entries.data() + 1);
}

void CallHookEvent1() {
    BYTE param[64] = {};
    param[13] = 5;
    reinterpret_cast<HookFunction>(Symbol(TESSEL_REGISTRY_LIBRARY, "ProcessPlugsInReg"))(TESSEL_CLASS, param, 1,
                                                                                          nullptr);
}

// Event 3 deletes the plug-in's records: it runs last in "all".
void CallHookEvent3() {
    BYTE param[64] = {};
    reinterpret_cast<HookFunction>(Symbol(TESSEL_REGISTRY_LIBRARY, "ProcessPlugsInReg"))(TESSEL_CLASS, param, 3,
                                                                                          nullptr);
}

// These two keep C++ linkage, as the host expects them.
void CallInstallSettings() {
    reinterpret_cast<VoidFunction>(Symbol(TESSEL_REGISTRY_LIBRARY, "_Z15InstallSettingsv"))();
    reinterpret_cast<VoidFunction>(Symbol(TESSEL_REGISTRY_LIBRARY, "_Z17UnInstallSettingsv"))();
}

struct Entry {
    std::string_view name;
    void (*call)();
};

// Every entry point of the host stand-in, the policy library, the install hook and the printer
// library; scripts/robustness.sh lists them with --list.
constexpr Entry kEntries[] = {
    {"ReadPolicy", CallReadPolicy},
    {"WritePolicy", CallWritePolicy},
    {"DeletePolicy", CallDeletePolicy},
    {"RegOpenKeyEx+RegQueryValueEx+RegCloseKey", CallRegistry},
    {"GetMacOfTheFirstIf", CallGetMac},
    {"GetUnitsWithCredential", CallCredentials},
    {"ApplyPolicy", CallApplyPolicy},
    {"ApplyUserOnlyPolicy", CallApplyUserOnlyPolicy},
    {"SaveCMDLinefrompolicy", CallSaveCMDLinefrompolicy},
    {"SaveCMDLine2script", CallSaveCMDLine2script},
    {"SavePersistLine2script", CallSavePersistLine2script},
    {"SaveGlobalDataToReg", CallSaveGlobalDataToReg},
    {"GetVDMFromPolicy", CallGetVDMFromPolicy},
    {"made_argv_vdmdesktop", CallMadeArgvVdmdesktop},
    {"made_argv_rdp", CallMadeArgvRdp},
    {"Getlayout4policyvdm", CallGetlayout},
    {"GetPrinters2rdpfromCapExvdm", CallPrintersViaPolicy},
    {"GetPrinters2rdpfromCapEx", CallPrinterLibrary},
    {"InstallSettings+UnInstallSettings", CallInstallSettings},
    {"ProcessPlugsInReg-1", CallHookEvent1},
    {"ProcessPlugsInReg-3", CallHookEvent3},
};

long ResidentKiB() {
    FILE *status = fopen("/proc/self/status", "r");
    if (status == nullptr) return -1;
    char line[256];
    long kib = -1;
    while (fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "VmRSS:", 6) == 0) kib = strtol(line + 6, nullptr, 10);
    }
    fclose(status);
    return kib;
}

// The libraries print what they do; the driver's own output is all that matters here.
void Quiet(const gchar *) {}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const Entry &entry : kEntries) printf("%.*s\n", static_cast<int>(entry.name.size()), entry.name.data());
        return 0;
    }
    if (argc != 3 && !(argc == 5 && std::strcmp(argv[3], "--rss-every") == 0)) {
        fprintf(stderr, "usage: tessel_calls ENTRY[,ENTRY...]|all COUNT [--rss-every N] | --list\n");
        return 2;
    }
    const std::string_view wanted = argv[1];
    const long count = strtol(argv[2], nullptr, 10);
    const long every = argc == 5 ? strtol(argv[4], nullptr, 10) : 0;
    g_set_print_handler(Quiet);
    g_log_set_default_handler([](const gchar *, GLogLevelFlags, const gchar *, gpointer) {}, nullptr);
    int called = 0;
    for (const Entry &entry : kEntries) {
        if (wanted != "all" && wanted != entry.name) continue;
        for (long round = 1; round <= count; ++round) {
            entry.call();
            if (every > 0 && round % every == 0) printf("rss %s %ld %ld\n", entry.name.data(), round, ResidentKiB());
        }
        ++called;
    }
    if (called == 0) {
        fprintf(stderr, "tessel_calls: no entry point named %s (see --list)\n", argv[1]);
        return 2;
    }
    printf("called %d entry points %ld times each\n", called, count);
    return 0;
}
