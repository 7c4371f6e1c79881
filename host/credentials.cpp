// The host's credential service: hands a connection the device's stored network credentials
// in place of the ones typed into the connection, rewritten by the credential rule.
#include <glib.h>

#include <cstring>

#include "credrule.h"
#include "gowned.h"
#include "hostapi.h"
#include "netcred.h"
#include "policystore.h"
#include "utf16field.h"

namespace {

// The rule of class 1035 and the given subclass; with none stored, the rule every device starts
// with: user name and domain up to their first white space, password as stored.
AUTHEN_SCRIPT LoadRule(WORD wScriptSubclass) {
    AUTHEN_SCRIPT_SUBCLASS record{};
    SetDefaultRule(record.stAuthenScript);
    ReadPolicy(&record, sizeof record, AUTHEN_SCRIPT_CLASS, wScriptSubclass, POLICY_READ_ALL);
    return record.stAuthenScript;
}

// A field whose units do not convert counts as empty.
template <size_t N>
std::string FieldText(const WCHAR16 (&field)[N]) {
    GText text(ReadUtf16Field(field));
    return text ? text.get() : "";
}

RuleTexts RuleInput(const AUTHEN_SCRIPT &rule, const NETUI_USERPWDUTF8 &stored) {
    RuleTexts texts;
    texts.userFormat = FieldText(rule.wszNameFormatIn);
    texts.domainFormat = FieldText(rule.wszDomainFormatIn);
    texts.userTemplate = FieldText(rule.wszNameFormatOut);
    texts.domainTemplate = FieldText(rule.wszDomainFormatOut);
    texts.passwordTemplate = FieldText(rule.wszPasswordFormatOut);
    texts.user = stored.szUserName != nullptr ? stored.szUserName : "";
    texts.domain = stored.szDomain != nullptr ? stored.szDomain : "";
    texts.rebuildPassword = rule.dwReformatPassword == 1;
    return texts;
}

void Replace(char **slot, char *text) {
    g_free(*slot);
    *slot = text;
}

}  // namespace

extern "C" TESSEL_HOST_API int GetUnitsWithCredential(USERINFO *pUserInfo, WORD wScriptSubclass) {
    if (pUserInfo == nullptr) return 0;
    NETUI_USERPWDUTF8 stored{};
    if (!LoadNetworkCredentials(&stored)) {
        FreeNetworkCredentials(&stored);
        return 0;
    }
    const AUTHEN_SCRIPT rule = LoadRule(wScriptSubclass);
    const RuleResult result = ApplyRule(RuleInput(rule, stored), HostRuleDevice());
    Replace(&pUserInfo->gch2User, g_strdup(result.user.c_str()));
    Replace(&pUserInfo->gch2Domain, g_strdup(result.domain.c_str()));
    if (rule.dwReformatPassword == 1) {
        Replace(&pUserInfo->gch2Password, g_strdup(result.password.c_str()));
    } else {
        Replace(&pUserInfo->gch2Password, stored.szPassword);
        stored.szPassword = nullptr;
    }
    FreeNetworkCredentials(&stored);
    return 1;
}
