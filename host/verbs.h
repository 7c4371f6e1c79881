// The verbs of tessel-host and the small helpers they share.
#ifndef TESSEL_HOST_VERBS_H
#define TESSEL_HOST_VERBS_H

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "CvPolicyClientData.h"
#include "policystore.h"

struct Verb {
    const char *name;
    const char *arguments;
    const char *summary;
    int (*run)(const Verb &verb, int argc, char **argv);  // argv[0] is the verb
};

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Prints "tessel-host VERB: message" and the verb's usage to standard error; returns 2.
int UsageError(const Verb &verb, const char *format, ...) __attribute__((format(printf, 2, 3)));
// A whole decimal (or 0x-prefixed hexadecimal) number within [0, max].
bool ParseNumber(std::string_view text, unsigned long long max, unsigned long long *value);
bool ParseClassSubclass(const Verb &verb, const char *cls, const char *sub, DWORD *dwClass,
                        DWORD *dwSubClass, int *status);
const tessel::store::Source *ParseSource(std::string_view name);

struct Options {
    // Copies of option values, which outlive the parser's own.
    const char *Keep(const char *value);

    const tessel::store::Source *source = nullptr;
    bool showSecrets = false;
    bool user = false;
    bool disabled = false;
    bool userOnly = false;
    const char *library = nullptr;
    const char *byte13 = nullptr;
    const char *output = nullptr;
    std::vector<const char *> positional;

private:
    std::deque<std::string> held_;
};

// Parses the options a verb accepts with GLib's option parser, so "--name=value" and
// "--name value" both work and "VERB --help" lists them. `accepted` names them, each followed
// by a blank; one that takes a value has '=' before its blank ("--library= --show-secrets ").
// An empty value, an unknown option or a bad source is a usage error: false, with the exit
// status left in *status.
bool ParseOptions(const Verb &verb, int argc, char **argv, std::string_view accepted, Options *options,
                  int *status);
// The --library option, else the environment variable, else the library built beside us.
const char *LibraryPath(const char *option, const char *variable, const char *fallback);
// Opens `path` and finds `symbol`; says why not and returns null on failure.
void *LoadEntry(const Verb &verb, const char *path, const char *symbol, void **handle);

int VerbList(const Verb &verb, int argc, char **argv);
int VerbShow(const Verb &verb, int argc, char **argv);
int VerbSet(const Verb &verb, int argc, char **argv);
int VerbImpose(const Verb &verb, int argc, char **argv);
int VerbDelete(const Verb &verb, int argc, char **argv);
int VerbWritable(const Verb &verb, int argc, char **argv);
int VerbInstall(const Verb &verb, int argc, char **argv);
int VerbApply(const Verb &verb, int argc, char **argv);
int VerbArgv(const Verb &verb, int argc, char **argv);
int VerbEvent(const Verb &verb, int argc, char **argv);
int VerbCredentials(const Verb &verb, int argc, char **argv);
int VerbRegistry(const Verb &verb, int argc, char **argv);
int VerbDump(const Verb &verb, int argc, char **argv);
int VerbLoad(const Verb &verb, int argc, char **argv);

#endif
