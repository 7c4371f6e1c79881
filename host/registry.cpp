// Stand-ins for the host's registry and network utility. Registry values are files under the
// store root: <root>/registry/<root key in hex>/<key>/<value>.
#include <ifaddrs.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <unistd.h>

#include <glib.h>

#include <climits>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "hostapi.h"
#include "policystore.h"

namespace {

constexpr LONG kSuccess = 0;
constexpr LONG kFileNotFound = 2;
constexpr LONG kInvalidParameter = 87;

struct OpenKey {
    std::string folder;
    std::string keyName;
};

// The platform's wide strings hold one character per unit; registry names are plain ASCII.
bool NarrowName(const wchar_t *wide, std::string *out) {
    if (wide == nullptr) return false;
    out->clear();
    for (; *wide != L'\0'; ++wide) {
        if (*wide <= 0x20 || *wide >= 0x7F || *wide == L'/') return false;
        out->push_back(static_cast<char>(*wide));
        if (out->size() > 255) return false;
    }
    return !out->empty() && *out != "." && *out != "..";
}

bool IsLocalMachine(HKEY hKey) { return hKey == HKEY_LOCAL_MACHINE; }

}  // namespace

extern "C" TESSEL_HOST_API LONG RegOpenKeyEx(HKEY hKey, const wchar_t *lpSubKey, DWORD, DWORD,
                                             HKEY *phkResult) {
    std::string name;
    if (phkResult == nullptr || !IsLocalMachine(hKey) || !NarrowName(lpSubKey, &name))
        return kInvalidParameter;
    auto *key = new OpenKey{tessel::store::RootDirectory() + "/registry/80000002/" + name, name};
    *phkResult = key;
    return kSuccess;
}

extern "C" TESSEL_HOST_API LONG RegQueryValueEx(HKEY hKey, const wchar_t *lpValueName, DWORD *,
                                                DWORD *lpType, BYTE *lpData, DWORD *lpcbData) {
    const auto *key = static_cast<const OpenKey *>(hKey);
    std::string valueName;
    if (key == nullptr || lpcbData == nullptr || !NarrowName(lpValueName, &valueName))
        return kInvalidParameter;
    gchar *contents = nullptr;
    gsize length = 0;
    std::string value;
    if (g_file_get_contents((key->folder + "/" + valueName).c_str(), &contents, &length, nullptr)) {
        value.assign(contents, length);
        g_free(contents);
    } else if (key->keyName == "Ident" && valueName == "Name") {
        // The device's name defaults to the machine's host name.
        char host[HOST_NAME_MAX + 1] = {};
        if (gethostname(host, sizeof host - 1) != 0) return kFileNotFound;
        value = host;
    } else {
        return kFileNotFound;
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
    if (hKey == nullptr || IsLocalMachine(hKey)) return kInvalidParameter;
    delete static_cast<OpenKey *>(hKey);
    return kSuccess;
}

extern "C" TESSEL_HOST_API int GetMacOfTheFirstIf(unsigned char *mac) {
    if (mac == nullptr) return -1;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0) return -1;
    unsigned bestIndex = UINT_MAX;
    for (const ifaddrs *ifa = list; ifa != nullptr; ifa = ifa->ifa_next) {
        if (ifa->ifa_addr == nullptr || ifa->ifa_addr->sa_family != AF_PACKET) continue;
        if (ifa->ifa_flags & IFF_LOOPBACK) continue;
        const auto *link = reinterpret_cast<const sockaddr_ll *>(ifa->ifa_addr);
        if (link->sll_halen != 6 || static_cast<unsigned>(link->sll_ifindex) >= bestIndex) continue;
        bestIndex = static_cast<unsigned>(link->sll_ifindex);
        memcpy(mac, link->sll_addr, 6);
    }
    freeifaddrs(list);
    return bestIndex == UINT_MAX ? -1 : 0;
}
