// The credential rule engine: splits a user name and a domain into two parts each by an input
// format, and rebuilds the user name, the domain and the password from templates that name the
// parts and two device values. The setup program's preview and the host's credential service
// both run it, so that what the preview shows is what a connection gets.
#ifndef TESSEL_COMMON_CREDRULE_H
#define TESSEL_COMMON_CREDRULE_H

#include <cstddef>
#include <string>

#include "hostapi.h"

// The rule every device starts with: user name and domain up to their first white space, the
// password as typed. Sets the four texts that differ from zero.
void SetDefaultRule(AUTHEN_SCRIPT &rule);

// A part: at most 127 bytes and its terminator. The working text: at most 511 and its terminator.
constexpr size_t kRulePartSize = 128;
constexpr size_t kRuleTextSize = 512;

// Why an input format is refused. A refused format assigns no part.
enum class FormatProblem {
    None,
    UnsupportedConversion,  // a conversion that does not store text, or a length modifier
    TooManyParts,           // more than two assigning conversions
    UnfinishedSet,          // "%[" without its closing "]"
    UnfinishedConversion,   // a "%" that ends the format or is not followed by a conversion
};

// The format, rewritten so that every assigning conversion has a width of at most 127: what the
// C library's scanning then does with it cannot write past a part. Accepts only "%s", "%[...]"
// and "%c" with an optional width, suppressed conversions ("%*..."), "%%" and literal text,
// with at most two assigning conversions. Anything else is refused with its reason.
FormatProblem BoundScanFormat(const char *format, std::string *bounded);

// Scans `sample` with `format` into `part1` and `part2` (kRulePartSize bytes each), which start
// empty; a part the scan does not assign stays empty. A refused format leaves both empty.
FormatProblem SplitByFormat(const char *format, const char *sample, char *part1, char *part2);

// The host functions the device placeholders ask, replaceable for tests.
struct RuleDevice {
    int (*getMac)(unsigned char *mac);
    LONG (*openKey)(HKEY hKey, const wchar_t *lpSubKey, DWORD ulOptions, DWORD samDesired,
                    HKEY *phkResult);
    LONG (*queryValue)(HKEY hKey, const wchar_t *lpValueName, DWORD *lpReserved, DWORD *lpType,
                       BYTE *lpData, DWORD *lpcbData);
    LONG (*closeKey)(HKEY hKey);
};

// The host's own functions.
RuleDevice HostRuleDevice();

// Which template is expanded: each one expands its own placeholders in its own order.
enum class RuleTemplate { UserName, Domain, Password };

struct RuleParts {
    char name1[kRulePartSize];
    char name2[kRulePartSize];
    char domain1[kRulePartSize];
    char domain2[kRulePartSize];
};

// Expands `templ` into `out` (kRuleTextSize bytes). Each placeholder's first occurrence is
// replaced, searching the whole current text each time, so text that an earlier replacement
// inserted is expanded by a later one. Texts that would grow past 511 bytes are cut at a
// character boundary of the C library's locale, or of UTF-8 when `utf8` is set.
void ExpandTemplate(const char *templ, RuleTemplate which, const RuleParts &parts,
                    const RuleDevice &device, bool utf8, char *out);

// A whole run of the rule on UTF-8 texts, as the preview and the credential service do it: the
// texts go to the locale's character set (or stay UTF-8 when one of them cannot be converted,
// so that nothing is lost), are split and expanded, and come back as UTF-8.
struct RuleTexts {
    std::string userFormat, user;
    std::string domainFormat, domain;
    std::string userTemplate, domainTemplate, passwordTemplate;
    bool rebuildPassword = false;
};

struct RuleResult {
    std::string name1, name2, domain1, domain2;
    std::string user, domain, password;  // password: empty unless rebuilt
    FormatProblem userFormatProblem = FormatProblem::None;
    FormatProblem domainFormatProblem = FormatProblem::None;
};

RuleResult ApplyRule(const RuleTexts &texts, const RuleDevice &device);

// The largest length of at most `limit` bytes that ends `text` (of `length` bytes) on a
// character boundary.
size_t CharBoundaryAtMost(const char *text, size_t length, size_t limit, bool utf8);

#endif
