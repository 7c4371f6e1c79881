// The apply verb: load the policy library and call an apply entry point as the host does.
#include <dlfcn.h>

#include <cstdio>
#include <vector>

#include "verbs.h"

namespace {

using ApplyFunction = int (*)(DWORD, LPVOID);

}  // namespace

int VerbApply(const Verb &verb, int argc, char **argv) {
    Options options;
    int status = kExitOk;
    if (!ParseOptions(verb, argc, argv, "--user-only --library= ", &options, &status)) return status;
    const std::vector<const char *> &positional = options.positional;
    // CLASS is required. Subclasses are optional, and giving none requests a full apply.
    if (positional.empty()) return UsageError(verb, "expected CLASS");
    unsigned long long number = 0;
    if (!ParseNumber(positional[0], 0xFFFFFFFFull, &number))
        return UsageError(verb, "bad class '%s': expected a number from 0 to 4294967295", positional[0]);
    const auto dwClass = static_cast<DWORD>(number);
    std::vector<WORD> subclasses;
    for (size_t i = 1; i < positional.size(); ++i) {
        // Subclasses are 16-bit, and 0 is refused because it terminates the list handed to the
        // library.
        if (!ParseNumber(positional[i], 0xFFFF, &number) || number == 0)
            return UsageError(verb, "bad subclass '%s': expected a number from 1 to 65535", positional[i]);
        subclasses.push_back(static_cast<WORD>(number));
    }
    const char *path = LibraryPath(options.library, "TESSEL_POLICY_LIBRARY", TESSEL_POLICY_LIBRARY_DEFAULT);
    const char *symbol = options.userOnly ? "ApplyUserOnlyPolicy" : "ApplyPolicy";
    void *handle = nullptr;
    auto apply = reinterpret_cast<ApplyFunction>(LoadEntry(verb, path, symbol, &handle));
    // LoadEntry has already said why the library or symbol could not be found.
    if (apply == nullptr) return kExitFailed;
    // The host passes a 0-terminated list, or no list at all for a full apply.
    if (!subclasses.empty()) subclasses.push_back(0);
    const int result = apply(dwClass, subclasses.empty() ? nullptr : subclasses.data());
    // Flushes whatever is still buffered on stdout before the result line is printed.
    fflush(stdout);
    printf("%s(%u) = 0x%x\n", symbol, dwClass, static_cast<unsigned>(result));
    dlclose(handle);
    // The entry point's result is printed, not turned into the exit status, so a nonzero result
    // still exits 0.
    return kExitOk;
}
