// The apply verb: load the policy library and call an apply entry point as the host does.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "verbs.h"

namespace {

using ApplyFunction = int (*)(DWORD, LPVOID);

const char *PolicyLibraryPath(const char *option) {
    if (option != nullptr) return option;
    const char *env = getenv("TESSEL_POLICY_LIBRARY");
    return env != nullptr && *env != '\0' ? env : TESSEL_POLICY_LIBRARY_DEFAULT;
}

}  // namespace

int VerbApply(const Verb &verb, int argc, char **argv) {
    bool userOnly = false;
    const char *library = nullptr;
    std::vector<const char *> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--user-only") {
            userOnly = true;
        } else if (arg == "--library" && i + 1 < argc) {
            library = argv[++i];
        } else if (arg.starts_with("--")) {
            return UsageError(verb, "unknown option '%s'", argv[i]);
        } else {
            positional.push_back(argv[i]);
        }
    }
    if (positional.empty()) return UsageError(verb, "expected CLASS");
    unsigned long long number = 0;
    if (!ParseNumber(positional[0], 0xFFFFFFFFull, &number))
        return UsageError(verb, "bad class '%s': expected a number from 0 to 4294967295", positional[0]);
    const auto dwClass = static_cast<DWORD>(number);
    std::vector<WORD> subclasses;
    for (size_t i = 1; i < positional.size(); ++i) {
        if (!ParseNumber(positional[i], 0xFFFF, &number) || number == 0)
            return UsageError(verb, "bad subclass '%s': expected a number from 1 to 65535", positional[i]);
        subclasses.push_back(static_cast<WORD>(number));
    }
    const char *path = PolicyLibraryPath(library);
    void *handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        fprintf(stderr, "tessel-host apply: cannot load %s: %s\n", path, dlerror());
        return kExitFailed;
    }
    const char *symbol = userOnly ? "ApplyUserOnlyPolicy" : "ApplyPolicy";
    auto apply = reinterpret_cast<ApplyFunction>(dlsym(handle, symbol));
    if (apply == nullptr) {
        fprintf(stderr, "tessel-host apply: %s has no %s\n", path, symbol);
        dlclose(handle);
        return kExitFailed;
    }
    // The host passes a 0-terminated list, or no list at all for a full apply.
    if (!subclasses.empty()) subclasses.push_back(0);
    const int result = apply(dwClass, subclasses.empty() ? nullptr : subclasses.data());
    fflush(stdout);
    printf("%s(%u) = 0x%x\n", symbol, dwClass, static_cast<unsigned>(result));
    dlclose(handle);
    return kExitOk;
}
