// Stand-ins for the host's registry and network utility. Registry values are files under the
// store root: <root>/registry/<root key in hex>/<key>/<value>.
#include <fcntl.h>
#include <ifaddrs.h>
#include <sys/stat.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <unistd.h>

#include <glib.h>

#include <cerrno>
#include <climits>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "hostapi.h"
#include "policystore.h"

namespace {

// Numeric result codes that callers of these registry functions compare against: 0 for success, 2
// when a value is missing or unreadable, 87 when an argument is refused.
constexpr LONG kSuccess = 0;
constexpr LONG kFileNotFound = 2;
constexpr LONG kInvalidParameter = 87;

// The handle that RegOpenKeyEx allocates on the heap and RegCloseKey deletes; folder is the key's
// directory, and keyName is the bare name that the Ident/Name default checks.
struct OpenKey {
    std::string folder;
    std::string keyName;
};

// The platform's wide strings hold one character per unit; registry names are plain ASCII.
bool NarrowName(const wchar_t *wide, std::string *out) {
    if (wide == nullptr) return false;
    out->clear();
    for (; *wide != L'\0'; ++wide) {
        // Each unit becomes one byte of a single path component, so space, control characters,
        // units from DEL upward, and '/' are all refused.
        if (*wide <= 0x20 || *wide >= 0x7F || *wide == L'/') return false;
        out->push_back(static_cast<char>(*wide));
        // The check comes after the push, so a 255-character name passes and a 256-character one
        // fails.
        if (out->size() > 255) return false;
    }
    // An empty name, "." or ".." would name the key folder itself or its parent rather than a file
    // inside it.
    return !out->empty() && *out != "." && *out != "..";
}

// Only the local-machine root handle is accepted; any other root fails with the invalid-parameter
// code.
bool IsLocalMachine(HKEY hKey) { return hKey == HKEY_LOCAL_MACHINE; }

// Values are short texts; anything larger is not one of ours.
constexpr size_t kValueFileMax = 64 * 1024;

std::string LocalMachineFolder() { return tessel::store::RootDirectory() + "/registry/80000002"; }

enum class ValueFile { Read, Absent, Unreadable };

// The value file's bytes. Only a regular file counts: a FIFO must not block the preview and a
// link must not lead the read elsewhere.
ValueFile ReadValueFile(const std::string &path, std::string *out) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // ENOENT or ENOTDIR means the value or its key folder does not exist, which allows the
    // host-name default. Any other error, such as ELOOP for a link, counts as unreadable.
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ValueFile::Absent : ValueFile::Unreadable;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<unsigned long long>(st.st_size) <= kValueFileMax;
    out->clear();
    char chunk[4096];
    while (ok) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0) ok = false;
        if (n <= 0) break;
        out->append(chunk, static_cast<size_t>(n));
        if (out->size() > kValueFileMax) ok = false;
    }
    close(fd);
    return ok ? ValueFile::Read : ValueFile::Unreadable;
}

// Validates a narrow name with the same rules as the wide one, by widening each byte. A byte
// outside printable ASCII fails whether char is signed or unsigned.
bool NarrowName(const std::string &name) {
    std::wstring wide(name.begin(), name.end());
    std::string checked;
    return NarrowName(wide.c_str(), &checked);
}

}  // namespace

// The key is only turned into a path; whether its folder exists is not checked. A valid name
// always opens, and a missing key shows up later as absent values.
extern "C" TESSEL_HOST_API LONG RegOpenKeyEx(HKEY hKey, const wchar_t *lpSubKey, DWORD, DWORD,
                                             HKEY *phkResult) {
    std::string name;
    if (phkResult == nullptr || !IsLocalMachine(hKey) || !NarrowName(lpSubKey, &name))
        return kInvalidParameter;
    auto *key = new OpenKey{LocalMachineFolder() + "/" + name, name};
    *phkResult = key;
    return kSuccess;
}

extern "C" TESSEL_HOST_API LONG RegQueryValueEx(HKEY hKey, const wchar_t *lpValueName, DWORD *,
                                                DWORD *lpType, BYTE *lpData, DWORD *lpcbData) {
    const auto *key = static_cast<const OpenKey *>(hKey);
    std::string valueName;
    if (key == nullptr || lpcbData == nullptr || !NarrowName(lpValueName, &valueName))
        return kInvalidParameter;
    std::string value;
    const ValueFile file = ReadValueFile(key->folder + "/" + valueName, &value);
    // An unreadable file is reported like a missing one, but it does not fall back to the
    // host-name default.
    if (file == ValueFile::Unreadable) return kFileNotFound;
    if (file == ValueFile::Absent) {
        if (key->keyName != "Ident" || valueName != "Name") return kFileNotFound;
        // The device's name defaults to the machine's host name.
        char host[HOST_NAME_MAX + 1] = {};
        // The array is zeroed and gethostname is given one byte less than its size, so the name
        // stays terminated even when it is truncated.
        if (gethostname(host, sizeof host - 1) != 0) return kFileNotFound;
        value = host;
    }
    if (lpType != nullptr) *lpType = 1;  // a string value
    // A string value is delivered with its terminator when there is room for it.
    const size_t wanted = value.size() + 1;
    const size_t delivered = std::min<size_t>(wanted, *lpcbData);
    if (lpData != nullptr && delivered > 0) memcpy(lpData, value.c_str(), delivered);
    *lpcbData = static_cast<DWORD>(lpData != nullptr ? delivered : wanted);
    return kSuccess;
}

extern "C" TESSEL_HOST_API LONG RegCloseKey(HKEY hKey) {
    // The root handle was never allocated by RegOpenKeyEx, so it must not be deleted.
    if (hKey == nullptr || IsLocalMachine(hKey)) return kInvalidParameter;
    delete static_cast<OpenKey *>(hKey);
    return kSuccess;
}

// Picks the non-loopback link-layer interface with a 6-byte address and the lowest interface
// index. With indexes 3 and 2, index 2's address ends up in mac. Returns 0, or -1 when no
// interface qualifies.
extern "C" TESSEL_HOST_API int GetMacOfTheFirstIf(unsigned char *mac) {
    if (mac == nullptr) return -1;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0) return -1;
    unsigned bestIndex = UINT_MAX;
    for (const ifaddrs *ifa = list; ifa != nullptr; ifa = ifa->ifa_next) {
        if (ifa->ifa_addr == nullptr || ifa->ifa_addr->sa_family != AF_PACKET) continue;
        if (ifa->ifa_flags & IFF_LOOPBACK) continue;
        const auto *link = reinterpret_cast<const sockaddr_ll *>(ifa->ifa_addr);
        // An interface is skipped unless its index is strictly below the best so far. mac may be
        // overwritten several times during the scan, and it keeps the lowest-index address at the
        // end.
        if (link->sll_halen != 6 || static_cast<unsigned>(link->sll_ifindex) >= bestIndex) continue;
        bestIndex = static_cast<unsigned>(link->sll_ifindex);
        memcpy(mac, link->sll_addr, 6);
    }
    freeifaddrs(list);
    return bestIndex == UINT_MAX ? -1 : 0;
}

namespace tessel::registry {

bool SetValue(const std::string &key, const std::string &value, const std::string &text) {
    // Applies the same name rules as RegOpenKeyEx and RegQueryValueEx, so any value written here
    // can be read back by them.
    if (!NarrowName(key) || !NarrowName(value)) return false;
    const std::string folder = LocalMachineFolder() + "/" + key;
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) return false;
    // g_file_set_contents writes the new contents to a temporary file and renames it over the
    // target, so a reader sees either the old text or the new text.
    return g_file_set_contents((folder + "/" + value).c_str(), text.data(),
                               static_cast<gssize>(text.size()), nullptr);
}

}  // namespace tessel::registry
