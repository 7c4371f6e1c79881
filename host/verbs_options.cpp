// What the verbs share: their options and the loading of a plug-in library's entry point.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "verbs.h"

bool ParseOptions(const Verb &verb, int argc, char **argv, std::string_view accepted, Options *options,
                  int *status) {
    const std::string listed = " " + std::string(accepted);
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!arg.starts_with("--")) {
            options->positional.push_back(argv[i]);
            continue;
        }
        const bool known = listed.find(" " + std::string(arg) + " ") != std::string::npos;
        const bool takesValue = listed.find(" " + std::string(arg) + "= ") != std::string::npos;
        if (!known && !takesValue) {
            *status = UsageError(verb, "unknown option '%s'", argv[i]);
            return false;
        }
        const char *value = takesValue && i + 1 < argc ? argv[++i] : nullptr;
        if (arg == "--source") {
            if (value == nullptr || (options->source = ParseSource(value)) == nullptr) {
                *status = UsageError(verb, "--source needs one of user-imposed, device-imposed, "
                                           "user-local, device-local");
                return false;
            }
        } else if (takesValue && value == nullptr) {
            *status = UsageError(verb, "%s needs a value", argv[i]);
            return false;
        }
        if (arg == "--show-secrets") options->showSecrets = true;
        else if (arg == "--user") options->user = true;
        else if (arg == "--disabled") options->disabled = true;
        else if (arg == "--user-only") options->userOnly = true;
        else if (arg == "--library") options->library = value;
        else if (arg == "--param-byte13") options->byte13 = value;
    }
    return true;
}

const char *LibraryPath(const char *option, const char *variable, const char *fallback) {
    if (option != nullptr) return option;
    const char *env = getenv(variable);
    return env != nullptr && *env != '\0' ? env : fallback;
}

void *LoadEntry(const Verb &verb, const char *path, const char *symbol, void **handle) {
    *handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (*handle == nullptr) {
        fprintf(stderr, "tessel-host %s: cannot load %s: %s\n", verb.name, path, dlerror());
        return nullptr;
    }
    void *entry = dlsym(*handle, symbol);
    if (entry == nullptr) {
        fprintf(stderr, "tessel-host %s: %s has no %s\n", verb.name, path, symbol);
        dlclose(*handle);
    }
    return entry;
}
