// tessel-host registry: the values of the host registry that the credential rule's
// "%NETBIOS_NAME%" reads.
#include <cstdio>
#include <cstring>
#include <string>

#include "hostapi.h"
#include "verbs.h"

namespace {

// Registry names are plain ASCII: one wide unit per character.
std::wstring Wide(const std::string &name) { return std::wstring(name.begin(), name.end()); }

// Opens the key under HKEY_LOCAL_MACHINE, reads the value into a fixed 512-byte buffer and prints
// it as text. It returns kExitFailed if the key cannot be opened or the value cannot be read.
int ShowValue(const std::string &key, const std::string &value) {
    HKEY handle = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, Wide(key).c_str(), 0, 0, &handle) != 0) {
        fprintf(stderr, "tessel-host registry: cannot open the key '%s'\n", key.c_str());
        return kExitFailed;
    }
    char data[512] = {};
    // One byte is held back so the buffer always ends in a zero. The print then stops at the first
    // NUL or at the size reported back: a reported 6 for "HOST1" and its NUL prints five
    // characters.
    DWORD size = sizeof data - 1;
    DWORD type = 0;
    const LONG status = RegQueryValueEx(handle, Wide(value).c_str(), nullptr, &type,
                                        reinterpret_cast<BYTE *>(data), &size);
    // The key is closed before the status is checked, so it is released on the failure path as
    // well.
    RegCloseKey(handle);
    if (status != 0) {
        fprintf(stderr, "tessel-host registry: no value '%s' in the key '%s'\n", value.c_str(), key.c_str());
        return kExitFailed;
    }
    printf("%s\\%s = %.*s\n", key.c_str(), value.c_str(),
           static_cast<int>(strnlen(data, size < sizeof data ? size : sizeof data - 1)), data);
    return kExitOk;
}

}  // namespace

// Takes no options and exactly two arguments. A second argument without '=' is a value to show.
// Otherwise it is split at the first '=', so "NAME=PC=1" stores the text "PC=1" under "NAME" and
// then shows it.
int VerbRegistry(const Verb &verb, int argc, char **argv) {
    Options options;
    int status = kExitOk;
    if (!ParseOptions(verb, argc, argv, "", &options, &status)) return status;
    if (options.positional.size() != 2) return UsageError(verb, "expected KEY and VALUE or VALUE=TEXT");
    const std::string key = options.positional[0];
    const std::string assignment = options.positional[1];
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos) return ShowValue(key, assignment);
    const std::string value = assignment.substr(0, equals);
    if (!tessel::registry::SetValue(key, value, assignment.substr(equals + 1))) {
        fprintf(stderr, "tessel-host registry: cannot store '%s' in the key '%s' (names are printable ASCII without '/')\n",
                value.c_str(), key.c_str());
        return kExitFailed;
    }
    return ShowValue(key, value);
}
