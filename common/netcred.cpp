/*
 * Reads the device's stored network credentials into three new UTF-8 strings.
 * LoadNetworkCredentials reads the record from the policy store into a zeroed page and passes it
 * to ReadNetworkCredentials. That function takes the user name and password lengths from the
 * record and finds the three strings one after another in the UTF-16 area that starts at
 * NETWORK_CRED_TEXT_OFFSET. TextAt converts each string, never reading past the area's end.
 * FreeNetworkCredentials releases what either filler allocated.
 */
#include "netcred.h"

#include <glib.h>

#include <cstring>

#include "hostapi.h"

namespace {

// The string that starts `unit` units into the text area of `units` units, up to its NUL or the
// area's end. The area is copied unit by unit: the record's bytes need not be aligned.
char *TextAt(const BYTE *area, size_t units, size_t unit) {
    // A start at or past the area's end gives an empty string, so a length field larger than the
    // record reads nothing.
    if (unit >= units) return g_strdup("");
    size_t length = 0;
    while (unit + length < units) {
        WCHAR16 value;
        memcpy(&value, area + 2 * (unit + length), sizeof value);
        if (value == 0) break;
        ++length;
    }
    gunichar2 *copy = g_new(gunichar2, length + 1);
    memcpy(copy, area + 2 * unit, 2 * length);
    copy[length] = 0;
    char *text = g_utf16_to_utf8(copy, static_cast<glong>(length), nullptr, nullptr, nullptr);
    g_free(copy);
    return text;
}

USHORT ReadUshort(const BYTE *record, size_t size, size_t offset) {
    USHORT value = 0;
    // A field that does not fit inside `size` reads as 0.
    if (offset + sizeof value <= size) memcpy(&value, record + offset, sizeof value);
    return value;
}

}  // namespace

void ReadNetworkCredentials(const BYTE *record, size_t size, NETUI_USERPWDUTF8 *out) {
    memset(out, 0, sizeof *out);
    // Only whole units count: a 41-byte area gives 20 units, and the odd byte is ignored.
    const size_t units = size > NETWORK_CRED_TEXT_OFFSET ? (size - NETWORK_CRED_TEXT_OFFSET) / 2 : 0;
    const BYTE *area = record + (size > NETWORK_CRED_TEXT_OFFSET ? NETWORK_CRED_TEXT_OFFSET : 0);
    const size_t userUnits =
        ReadUshort(record, size, offsetof(NETWORK_CRED_SUBCLASS, stNetCred.stCredInfo.uUserNameLen));
    const size_t passwordUnits =
        ReadUshort(record, size, offsetof(NETWORK_CRED_SUBCLASS, stNetCred.stCredInfo.uPasswordLen));
    out->szUserName = TextAt(area, units, 0);
    // The password starts right after the user name's units and the domain after both. With
    // lengths 5 and 8, they start at units 5 and 13. The domain ends at its NUL or at the area's
    // end.
    out->szPassword = TextAt(area, units, userUnits);
    out->szDomain = TextAt(area, units, userUnits + passwordUnits);
}

bool LoadNetworkCredentials(NETUI_USERPWDUTF8 *out) {
    // Zeroed, so when the store holds no record the strings come out empty rather than as leftover
    // bytes.
    alignas(NETWORK_CRED_SUBCLASS) BYTE page[POLICY_PAGE_SIZE] = {};
    const DWORD status =
        ReadPolicy(page, sizeof page, NETWORK_CRED_CLASS, NETWORK_CRED_SUBCLASS_ID, POLICY_READ_DEVICE);
    ReadNetworkCredentials(page, sizeof page, out);
    return status != 0;
}

void FreeNetworkCredentials(NETUI_USERPWDUTF8 *credentials) {
    g_free(credentials->szUserName);
    g_free(credentials->szPassword);
    g_free(credentials->szDomain);
    // Clearing the pointers means a second call frees nothing, since g_free ignores null.
    memset(credentials, 0, sizeof *credentials);
}
