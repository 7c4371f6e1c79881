// Session verbs: build the argument vectors and send install events as the host does, and
// store the device's network credentials that the credential service hands out.
#include <dlfcn.h>
#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "gowned.h"
#include "hostapi.h"
#include "verbs.h"

namespace {

// The host's vectors: the policy library refuses anything smaller.
constexpr int kVectorSize = 128;
// Put into vdm[0] before the policy library is called.
constexpr char kProgramName[] = "vdm-client";
constexpr char kMasked[] = "********";

using VdmFunction = int (*)(int, char **, char **, int *);
using HookFunction = int (*)(DWORD, void *, DWORD, HWND);

// A null entry prints as "(null)". A secret is masked only when it is not empty, so an empty
// password still shows as blank.
void PrintEntry(const char *entry, bool secret) {
    if (entry == nullptr) printf("  (null)\n");
    else if (secret && *entry != '\0') printf("  %s\n", kMasked);
    else printf("  %s\n", entry);
}

// In the desktop vector, an entry is masked when the entry before it is "-p". In the RDP vector,
// only index 3 is masked, and only when the vector starts with "-A" and has at least four entries.
// For {"-A", USER, DOMAIN, PASSWORD}, only PASSWORD is hidden.
void PrintVectors(char **argv, int argc, char **argp, int argpc, bool showSecrets) {
    printf("desktop client, %d entries:\n", argc);
    for (int i = 0; i < argc; ++i)
        PrintEntry(argv[i], !showSecrets && i > 0 && argv[i - 1] && strcmp(argv[i - 1], "-p") == 0);
    // "-A" is followed by the user name, the domain and the password.
    const bool logon = argpc >= 4 && argp[0] != nullptr && strcmp(argp[0], "-A") == 0;
    printf("RDP client, %d entries:\n", argpc);
    for (int i = 0; i < argpc; ++i) PrintEntry(argp[i], !showSecrets && logon && i == 3);
}

}  // namespace

// Accepts --library and --show-secrets and no arguments. The library path comes from --library,
// then from a non-empty TESSEL_POLICY_LIBRARY, then from the built-in default.
int VerbArgv(const Verb &verb, int argc, char **argv) {
    Options options;
    int status = kExitOk;
    if (!ParseOptions(verb, argc, argv, "--library= --show-secrets ", &options, &status)) return status;
    if (!options.positional.empty()) return UsageError(verb, "takes no arguments");
    const char *path = LibraryPath(options.library, "TESSEL_POLICY_LIBRARY", TESSEL_POLICY_LIBRARY_DEFAULT);
    void *handle = nullptr;
    auto build = reinterpret_cast<VdmFunction>(LoadEntry(verb, path, "GetVDMFromPolicy", &handle));
    if (build == nullptr) return kExitFailed;
    // Both vectors start all null, and afterwards every slot is passed to g_free. That is why the
    // program name is duplicated with g_strdup and not pointed at the constant.
    char *vdm[kVectorSize] = {};
    char *rdp[kVectorSize] = {};
    vdm[0] = g_strdup(kProgramName);
    int rdpCount = 0;
    // The return value is the number of desktop entries. Zero is reported as nothing built and
    // makes the verb fail.
    const int vdmCount = build(kVectorSize, vdm, rdp, &rdpCount);
    // Pushes out anything already buffered on stdout before the verb prints its own report.
    fflush(stdout);
    if (vdmCount == 0) printf("GetVDMFromPolicy built nothing (is there an X display?)\n");
    else PrintVectors(vdm, vdmCount, rdp, rdpCount, options.showSecrets);
    for (char *entry : vdm) g_free(entry);
    for (char *entry : rdp) g_free(entry);
    dlclose(handle);
    return vdmCount == 0 ? kExitFailed : kExitOk;
}

// Takes one event number from 0 to 4294967295 and an optional --param-byte13 from 0 to 255, which
// defaults to 0. The library comes from --library, then TESSEL_REGISTRY_LIBRARY, then the default.
int VerbEvent(const Verb &verb, int argc, char **argv) {
    Options options;
    int status = kExitOk;
    if (!ParseOptions(verb, argc, argv, "--library= --param-byte13= ", &options, &status)) return status;
    if (options.positional.size() != 1) return UsageError(verb, "expected one event number");
    unsigned long long event = 0, byte13 = 0;
    if (!ParseNumber(options.positional[0], 0xFFFFFFFFull, &event))
        return UsageError(verb, "bad event '%s': expected a number from 0 to 4294967295", options.positional[0]);
    if (options.byte13 != nullptr && !ParseNumber(options.byte13, 0xFF, &byte13))
        return UsageError(verb, "bad --param-byte13 '%s': expected a number from 0 to 255", options.byte13);
    const char *path = LibraryPath(options.library, "TESSEL_REGISTRY_LIBRARY", TESSEL_REGISTRY_LIBRARY_DEFAULT);
    void *handle = nullptr;
    auto hook = reinterpret_cast<HookFunction>(LoadEntry(verb, path, "ProcessPlugsInReg", &handle));
    if (hook == nullptr) return kExitFailed;
    // The host's event data; the hook reads only byte 13, whose low bits ask for the
    // screen-saver synchronisation.
    BYTE param[64] = {};
    param[13] = static_cast<BYTE>(byte13);
    // The hook's result is only printed. The verb returns kExitOk whatever it is; only bad input
    // or a failed load gives a failure status.
    const int result = hook(TESSEL_CLASS, param, static_cast<DWORD>(event), nullptr);
    fflush(stdout);
    printf("ProcessPlugsInReg(event %llu) = %d\n", event, result);
    dlclose(handle);
    return kExitOk;
}

// Converts USER, PASSWORD and DOMAIN to UTF-16 and lays them out after a NETWORK_CRED_SUBCLASS
// head. Each length counts the terminating NUL, so "bob" is stored with length 4.
int VerbCredentials(const Verb &verb, int argc, char **argv) {
    Options options;
    int status = kExitOk;
    if (!ParseOptions(verb, argc, argv, "--source= ", &options, &status)) return status;
    if (options.positional.size() != 3) return UsageError(verb, "expected USER PASSWORD DOMAIN");
    // The text area holds the three strings back to back, each with its NUL.
    std::vector<WCHAR16> area;
    USHORT lengths[3] = {};
    for (int i = 0; i < 3; ++i) {
        glong units = 0;
        GOwned<gunichar2> text(g_utf8_to_utf16(options.positional[i], -1, nullptr, &units, nullptr));
        if (!text) return UsageError(verb, "'%s' is not valid UTF-8 text", options.positional[i]);
        area.insert(area.end(), text.get(), text.get() + units + 1);
        // The count is capped at 0xFFFF so it fits a USHORT; the page-size check below then bounds
        // the whole record.
        lengths[i] = static_cast<USHORT>(units + 1 > 0xFFFF ? 0xFFFF : units + 1);
    }
    // Each unit takes two bytes, so "u", "p" and "d" give six units and a record of
    // NETWORK_CRED_TEXT_OFFSET plus 12 bytes.
    const size_t size = NETWORK_CRED_TEXT_OFFSET + area.size() * sizeof(WCHAR16);
    if (size > POLICY_PAGE_SIZE)
        return UsageError(verb, "credentials too long: %zu bytes, at most %u", size, POLICY_PAGE_SIZE);
    std::vector<BYTE> record(size, 0);
    NETWORK_CRED_SUBCLASS head{};
    // The header's third field is the number of bytes that follow the header.
    head.header = {NETWORK_CRED_SUBCLASS_ID, 0, static_cast<DWORD>(size - sizeof head.header)};
    head.stNetCred.bEnabled = 1;
    head.stNetCred.stCredInfo.uUserNameLen = lengths[0];
    head.stNetCred.stCredInfo.uPasswordLen = lengths[1];
    head.stNetCred.stCredInfo.uDomainNameLen = lengths[2];
    // Only the part of the head before the text offset is copied; the strings start right after
    // it.
    memcpy(record.data(), &head, NETWORK_CRED_TEXT_OFFSET);
    memcpy(record.data() + NETWORK_CRED_TEXT_OFFSET, area.data(), area.size() * sizeof(WCHAR16));
    // Without --source, the record goes to the device-local store.
    const auto &source = options.source ? *options.source : *tessel::store::SourceByBit(POLICY_DEVICE_LOCAL);
    // Any nonzero result from WritePolicy is treated as a failure, and the folder of the chosen
    // source is named in the message.
    if (WritePolicy(record.data(), static_cast<DWORD>(size), NETWORK_CRED_CLASS, NETWORK_CRED_SUBCLASS_ID,
                    source.bit) != 0) {
        fprintf(stderr, "tessel-host credentials: could not write the record to %s\n", source.folder);
        return kExitFailed;
    }
    printf("wrote NETWORK_CRED_SUBCLASS (class %u subclass %u, %zu bytes) to %s\n", NETWORK_CRED_CLASS,
           NETWORK_CRED_SUBCLASS_ID, size, source.folder);
    return kExitOk;
}
