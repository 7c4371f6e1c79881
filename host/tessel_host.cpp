// tessel-host plays the host: it administers the policy store stand-in and calls the plug-in
// libraries' entry points exactly as the host would.
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "verbs.h"

namespace {

// main compares argv[1] with each name in this table. The table order is also the order in help,
// and arguments and summary feed both help and UsageError.
const Verb kVerbs[] = {
    {"list", "", "list every stored record and its source", VerbList},
    {"show", "[--source NAME] [--show-secrets] CLASS SUBCLASS",
     "show the record a read with flags 15 finds, field by field", VerbShow},
    {"set", "[--source NAME] CLASS SUBCLASS FIELD=VALUE...",
     "change fields of a record (device-local unless --source says otherwise)", VerbSet},
    {"impose", "[--user] CLASS SUBCLASS FIELD=VALUE...",
     "the same into an imposed source, locking the record as an administrator would", VerbImpose},
    {"delete", "[--source NAME] CLASS SUBCLASS", "delete a record (device-local by default)",
     VerbDelete},
    {"writable", "CLASS SUBCLASS", "say whether the plug-in may edit a record (exit 1 if locked)",
     VerbWritable},
    {"install", "[--disabled]", "write the plug-in's installation record (class 513 subclass 1096)",
     VerbInstall},
    {"apply", "[--user-only] [--library PATH] CLASS [SUBCLASS...]",
     "call ApplyPolicy (or ApplyUserOnlyPolicy) of the policy library", VerbApply},
    {"argv", "[--library PATH] [--show-secrets]",
     "call GetVDMFromPolicy and print the desktop and RDP clients' argument vectors", VerbArgv},
    {"event", "[--library PATH] [--param-byte13 B] N",
     "call ProcessPlugsInReg of the install hook library with event N", VerbEvent},
    {"credentials", "[--source NAME] USER PASSWORD DOMAIN",
     "store the device's network credentials (class 49154 subclass 3)", VerbCredentials},
    {"dump", "[--source NAME] [--output FILE] [CLASS [SUBCLASS]]",
     "print stored records as a key file, secrets included (a backup that load takes back)", VerbDump},
    {"load", "FILE", "check a file that dump wrote, then write every record in it", VerbLoad},
    {"registry", "KEY VALUE[=TEXT]", "show (or first set) a value of the local-machine registry, as the credential rule reads it", VerbRegistry},
};

// Writes to stdout when help is asked for, and to stderr when the verb is missing.
void PrintHelp(FILE *out) {
    fprintf(out,
            "usage: tessel-host VERB [ARGUMENTS]\n\n"
            "Administers the tessel policy store stand-in and drives the plug-in libraries.\n"
            "The store lives in $TESSEL_POLICY_STORE (default $XDG_STATE_HOME/tessel/policy).\n"
            "Sources: user-imposed (1), device-imposed (4), user-local (2), device-local (8).\n\n"
            "verbs:\n");
    for (const Verb &verb : kVerbs)
        fprintf(out, "  %s %s\n      %s\n", verb.name, verb.arguments, verb.summary);
}

}  // namespace

// Prints the verb prefix, the formatted message and the verb's usage line, then returns
// kExitUsage, so callers can return its result directly.
int UsageError(const Verb &verb, const char *format, ...) {
    fprintf(stderr, "tessel-host %s: ", verb.name);
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fprintf(stderr, "\nusage: tessel-host %s %s\n", verb.name, verb.arguments);
    return kExitUsage;
}

bool ParseNumber(std::string_view text, unsigned long long max, unsigned long long *value) {
    // More than 20 characters cannot be a 64-bit number with its optional 0x prefix, so such text
    // is refused before it is copied.
    if (text.empty() || text.size() > 20) return false;
    const std::string copy(text);
    // Hex needs at least one digit after the prefix. "0x" alone has size 2, takes the decimal
    // branch and fails on 'x'.
    const bool hex = copy.size() > 2 && copy[0] == '0' && (copy[1] == 'x' || copy[1] == 'X');
    const char *digits = hex ? copy.c_str() + 2 : copy.c_str();
    // Only digits may remain, so the signs, spaces and trailing text that strtoull would otherwise
    // accept are refused. For example, "-1" and "12abc" fail, while "0x1F" gives 31.
    if (*digits == '\0' || strspn(digits, hex ? "0123456789abcdefABCDEF" : "0123456789") != strlen(digits))
        return false;
    // strtoull sets errno only on overflow, so errno is cleared first. Twenty nines exceed 64 bits
    // and fail here, not at the max check.
    errno = 0;
    const unsigned long long parsed = strtoull(digits, nullptr, hex ? 16 : 10);
    if (errno != 0 || parsed > max) return false;
    *value = parsed;
    return true;
}

// Both numbers may use the full 32-bit range. On failure, *status holds the usage exit code and
// the message has already been printed.
bool ParseClassSubclass(const Verb &verb, const char *cls, const char *sub, DWORD *dwClass,
                        DWORD *dwSubClass, int *status) {
    unsigned long long c = 0, s = 0;
    if (!ParseNumber(cls, 0xFFFFFFFFull, &c)) {
        *status = UsageError(verb, "bad class '%s': expected a number from 0 to 4294967295", cls);
        return false;
    }
    if (!ParseNumber(sub, 0xFFFFFFFFull, &s)) {
        *status = UsageError(verb, "bad subclass '%s': expected a number from 0 to 4294967295", sub);
        return false;
    }
    *dwClass = static_cast<DWORD>(c);
    *dwSubClass = static_cast<DWORD>(s);
    return true;
}

// Matches the folder name exactly, for example "device-local". Returns null for an unknown name.
// The pointer refers into the Sources() table, so it can be compared by address with SourceByBit
// results.
const tessel::store::Source *ParseSource(std::string_view name) {
    for (const auto &source : tessel::store::Sources())
        if (name == source.folder) return &source;
    return nullptr;
}

int main(int argc, char **argv) {
    // Takes the locale from the environment for library messages and character handling.
    setlocale(LC_ALL, "");
    if (argc < 2) {
        PrintHelp(stderr);
        return kExitUsage;
    }
    const std::string_view name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        PrintHelp(stdout);
        return kExitOk;
    }
    for (const Verb &verb : kVerbs) {
        if (name != verb.name) continue;
        // The arguments are shifted by one, so the verb's own argv[0] is its name, as Verb::run
        // expects.
        return verb.run(verb, argc - 1, argv + 1);
    }
    fprintf(stderr, "tessel-host: unknown verb '%s' (see tessel-host --help)\n", argv[1]);
    return kExitUsage;
}
