// The credential rule engine on texts a person types: an input format, a sample, and the three
// templates, as raw bytes (the C library's locale and UTF-8 cuts) and as a whole run on UTF-8.
// The parts must stay within 127 bytes and the working text within 511, whatever the format.
#include <glib.h>

#include <clocale>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "credrule.h"

namespace {

int FixedMac(unsigned char *mac) {
    static const unsigned char kMac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    memcpy(mac, kMac, 6);
    return 0;
}

int g_key;
std::string g_name;

LONG OpenIdent(HKEY, const wchar_t *, DWORD, DWORD, HKEY *key) {
    *key = &g_key;
    return 0;
}

LONG QueryName(HKEY, const wchar_t *, DWORD *, DWORD *, BYTE *data, DWORD *size) {
    const size_t n = std::min<size_t>(g_name.size() + 1, *size);
    memcpy(data, g_name.c_str(), n);
    *size = static_cast<DWORD>(n);
    return 0;
}

LONG CloseKey(HKEY) { return 0; }

// Pieces separated by NUL bytes: format, sample, user, domain and password templates, name.
std::vector<std::string> Pieces(const uint8_t *data, size_t size) {
    std::vector<std::string> pieces(6);
    size_t which = 0;
    for (size_t i = 0; i < size && which < pieces.size(); ++i) {
        if (data[i] == 0) ++which;
        else pieces[which].push_back(static_cast<char>(data[i]));
    }
    return pieces;
}

std::string Valid(const std::string &bytes) {
    gchar *valid = g_utf8_make_valid(bytes.c_str(), -1);
    std::string text = valid;
    g_free(valid);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // A double-byte locale when the machine has one: cuts then follow its characters.
    if (setlocale(LC_ALL, "zh_CN.GBK") == nullptr) setlocale(LC_ALL, "C.UTF-8");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::vector<std::string> p = Pieces(data, size);
    g_name = p[5];
    const RuleDevice device{&FixedMac, &OpenIdent, &QueryName, &CloseKey};

    RuleParts parts{};
    SplitByFormat(p[0].c_str(), p[1].c_str(), parts.name1, parts.name2);
    SplitByFormat(p[1].c_str(), p[0].c_str(), parts.domain1, parts.domain2);
    for (const char *part : {parts.name1, parts.name2, parts.domain1, parts.domain2})
        if (strnlen(part, kRulePartSize) >= kRulePartSize) __builtin_trap();
    char out[kRuleTextSize];
    for (bool utf8 : {false, true}) {
        ExpandTemplate(p[2].c_str(), RuleTemplate::UserName, parts, device, utf8, out);
        ExpandTemplate(p[3].c_str(), RuleTemplate::Domain, parts, device, utf8, out);
        ExpandTemplate(p[4].c_str(), RuleTemplate::Password, parts, device, utf8, out);
    }

    RuleTexts texts;
    texts.userFormat = Valid(p[0]);
    texts.user = Valid(p[1]);
    texts.domainFormat = Valid(p[1]);
    texts.domain = Valid(p[0]);
    texts.userTemplate = Valid(p[2]);
    texts.domainTemplate = Valid(p[3]);
    texts.passwordTemplate = Valid(p[4]);
    texts.rebuildPassword = true;
    const RuleResult result = ApplyRule(texts, device);
    for (const std::string *text : {&result.user, &result.domain, &result.password})
        if (!g_utf8_validate(text->c_str(), -1, nullptr)) __builtin_trap();
    return 0;
}
