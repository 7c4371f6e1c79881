// The host's credential service: hands a connection the device's stored network credentials
// in place of the ones typed into the connection.
#include <glib.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "gowned.h"
#include "hostapi.h"
#include "policystore.h"

namespace {

constexpr size_t kTextUnits = (POLICY_PAGE_SIZE - NETWORK_CRED_TEXT_OFFSET) / sizeof(WCHAR16);

struct Credentials {
    GText user;
    GText password;
    GText domain;
};

// The string that starts `unit` units into the text area, up to its NUL. The length fields
// that place it are the record's own claim: whatever they say, nothing past the page is read,
// and a string cut by the page's end ends there. Null when the units do not convert.
char *TextAt(const WCHAR16 *area, size_t unit) {
    if (unit >= kTextUnits) return g_strdup("");
    const WCHAR16 *start = area + unit;
    const size_t available = kTextUnits - unit;
    const size_t length = std::find(start, start + available, WCHAR16{0}) - start;
    return g_utf16_to_utf8(reinterpret_cast<const gunichar2 *>(start), static_cast<glong>(length),
                           nullptr, nullptr, nullptr);
}

// False when the device holds no credentials.
bool ReadStoredCredentials(Credentials *out) {
    alignas(NETWORK_CRED_SUBCLASS) BYTE page[POLICY_PAGE_SIZE] = {};
    if (ReadPolicy(page, sizeof page, NETWORK_CRED_CLASS, NETWORK_CRED_SUBCLASS_ID, POLICY_READ_DEVICE) == 0)
        return false;
    const SCredentialsInfo &info = reinterpret_cast<const NETWORK_CRED_SUBCLASS *>(page)->stNetCred.stCredInfo;
    WCHAR16 area[kTextUnits];
    memcpy(area, page + NETWORK_CRED_TEXT_OFFSET, sizeof area);
    const size_t password = info.uUserNameLen;
    const size_t domain = password + info.uPasswordLen;
    out->user.reset(TextAt(area, 0));
    out->password.reset(TextAt(area, password));
    out->domain.reset(TextAt(area, domain));
    return true;
}

void Replace(char **slot, GText text) {
    g_free(*slot);
    *slot = text.release();
}

}  // namespace

extern "C" TESSEL_HOST_API int GetUnitsWithCredential(USERINFO *pUserInfo, WORD wScriptSubclass) {
    if (pUserInfo == nullptr) return 0;
    Credentials stored;
    if (!ReadStoredCredentials(&stored)) return 0;
    // The credential rule of class 1035, subclass wScriptSubclass, is to rewrite the stored
    // user name, domain and password here, before they are handed over.
    (void)wScriptSubclass;
    Replace(&pUserInfo->gch2User, std::move(stored.user));
    Replace(&pUserInfo->gch2Password, std::move(stored.password));
    Replace(&pUserInfo->gch2Domain, std::move(stored.domain));
    return 1;
}
