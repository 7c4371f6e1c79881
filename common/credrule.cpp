/*
 * Turns a user name and a domain into new credentials by a rule. SplitByFormat breaks each sample
 * into at most two parts with a sscanf format that BoundScanFormat first checks and rewrites, so
 * that every assigning conversion is width-limited to a part. ExpandTemplate then fills the user,
 * domain and, on request, password templates from those parts, the device's MAC address and its
 * registry name. ApplyRule drives a run: ToEngine moves all texts into the locale's character set,
 * or keeps all of them in UTF-8 when any one cannot be converted, and FromEngine brings each
 * result back to UTF-8.
 */
#include "credrule.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string_view>

#include "gowned.h"
#include "utf16field.h"

// The default takes the first whitespace-delimited word of each input as part one, since "%s"
// stops at white space, and rebuilds user and domain from it alone: "john smith" gives Name1
// "john" and the user "john". The password template and the other fields are left as they are.
void SetDefaultRule(AUTHEN_SCRIPT &rule) {
    WriteUtf16Field(rule.wszNameFormatIn, "%s");
    WriteUtf16Field(rule.wszDomainFormatIn, "%s");
    WriteUtf16Field(rule.wszNameFormatOut, "%Name1%");
    WriteUtf16Field(rule.wszDomainFormatOut, "%Domain1%");
}

namespace {

// Parts and texts hold kRulePartSize and kRuleTextSize bytes including the NUL, so their content
// is one byte shorter.
constexpr size_t kPartMax = kRulePartSize - 1;
constexpr size_t kTextMax = kRuleTextSize - 1;
// Suppressed conversions store nothing; their widths only need to stay a number the C library
// reads without overflow.
constexpr unsigned long kSuppressedWidthMax = 99999;

// Both sscanf destinations are char arrays, so only text conversions may assign; numeric ones pass
// only with "*", which stores nothing.
constexpr std::string_view kTextConversions = "sc[";
constexpr std::string_view kSuppressibleConversions = "sc[diouxXeEfFgG";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The scan set of "%[": a "]" right after "[" or "[^" belongs to the set. Returns the index
// just past the closing "]", or 0 when there is none.
size_t EndOfScanSet(std::string_view format, size_t open) {
    // "%[]a]" and "%[^]a]" both end after the second "]", because the first "]" is skipped as a
    // member of the set; "%[abc" has no closing "]" and gives 0.
    size_t i = open + 1;
    if (i < format.size() && format[i] == '^') ++i;
    if (i < format.size() && format[i] == ']') ++i;
    const size_t close = format.find(']', i);
    return close == std::string_view::npos ? 0 : close + 1;
}

// hasWidth tells "%0s" (a width of 0 was written) from "%s" (none); both reach AppendConversion
// with width 0.
struct Conversion {
    bool suppressed = false;
    bool hasWidth = false;
    unsigned long width = 0;
    std::string_view directive;  // the conversion letter, or the whole "[...]"
};

// Reads one conversion after its "%"; `i` moves past it.
FormatProblem ReadConversion(std::string_view format, size_t *i, Conversion *out) {
    size_t at = *i;
    if (at < format.size() && format[at] == '*') {
        out->suppressed = true;
        ++at;
    }
    while (at < format.size() && IsDigit(format[at])) {
        out->hasWidth = true;
        // Growth stops once the width passes 99999, so no digit run overflows: "%1234567s" stops
        // at 123456, and AppendConversion then clamps it.
        if (out->width <= kSuppressedWidthMax) out->width = out->width * 10 + (format[at] - '0');
        ++at;
    }
    // A format ending in "%", "%*" or "%12" has no conversion letter.
    if (at >= format.size()) return FormatProblem::UnfinishedConversion;
    const char letter = format[at];
    const std::string_view allowed = out->suppressed ? kSuppressibleConversions : kTextConversions;
    if (allowed.find(letter) == std::string_view::npos) return FormatProblem::UnsupportedConversion;
    size_t end = at + 1;
    if (letter == '[') {
        end = EndOfScanSet(format, at);
        if (end == 0) return FormatProblem::UnfinishedSet;
    }
    out->directive = format.substr(at, end - at);
    *i = end;
    return FormatProblem::None;
}

// Rebuilds the conversion with a bounded width: "%s" and "%0s" become "%" plus kPartMax plus "s",
// a larger width is cut to kPartMax, "%c" stays one character, and a suppressed width is kept, at
// most 99999.
void AppendConversion(const Conversion &c, std::string *bounded) {
    bounded->push_back('%');
    if (c.suppressed) {
        bounded->push_back('*');
        if (c.hasWidth) bounded->append(std::to_string(std::min(c.width, kSuppressedWidthMax)));
    } else if (c.directive == "c" && c.width == 0) {
        // No width (0 counts as none to the C library): one character, nothing to bound.
    } else {
        // A width of 0 is no width to the C library: for text it becomes the part's limit.
        const unsigned long width = c.width == 0 || c.width > kPartMax ? kPartMax : c.width;
        bounded->append(std::to_string(width));
    }
    bounded->append(c.directive);
}

bool IsUtf8Continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

// Literal text and "%%" are copied as they are, and a null format counts as empty. On a problem
// the result is returned at once, and bounded holds only the part copied so far.
FormatProblem BoundScanFormat(const char *format, std::string *bounded) {
    bounded->clear();
    const std::string_view text = format != nullptr ? format : "";
    int assigning = 0;
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '%') {
            bounded->push_back(text[i++]);
            continue;
        }
        ++i;
        if (i < text.size() && text[i] == '%') {
            bounded->append("%%");
            ++i;
            continue;
        }
        Conversion conversion;
        const FormatProblem problem = ReadConversion(text, &i, &conversion);
        if (problem != FormatProblem::None) return problem;
        // Only two destinations are handed to sscanf, so a third assigning conversion is refused;
        // suppressed ones do not count, and "%*s%s%s" passes.
        if (!conversion.suppressed && ++assigning > 2) return FormatProblem::TooManyParts;
        AppendConversion(conversion, bounded);
    }
    return FormatProblem::None;
}

FormatProblem SplitByFormat(const char *format, const char *sample, char *part1, char *part2) {
    memset(part1, 0, kRulePartSize);
    memset(part2, 0, kRulePartSize);
    std::string bounded;
    const FormatProblem problem = BoundScanFormat(format, &bounded);
    // A rejected format leaves both parts zeroed, that is empty, and sscanf is not run; a sample
    // the format fails to match leaves the unmatched part empty in the same way.
    if (problem != FormatProblem::None) return problem;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The format was checked above: text conversions only, each bounded to a part.
    (void)sscanf(sample != nullptr ? sample : "", bounded.c_str(), part1, part2);
#pragma GCC diagnostic pop
    // "%c" stores no terminator; the parts were zeroed and no width reaches their last byte.
    part1[kPartMax] = '\0';
    part2[kPartMax] = '\0';
    return FormatProblem::None;
}

// Gives the longest length up to limit that does not split a character. In UTF-8 it steps back
// from text[limit] over continuation bytes: with C3 A9 at limit-1 and limit, the end becomes
// limit-1 and the whole character is dropped. text[limit] can be read because length exceeds limit
// there.
size_t CharBoundaryAtMost(const char *text, size_t length, size_t limit, bool utf8) {
    if (length <= limit) return length;
    if (utf8) {
        size_t end = limit;
        while (end > 0 && IsUtf8Continuation(static_cast<unsigned char>(text[end]))) --end;
        return end;
    }
    mbstate_t state{};
    size_t end = 0;
    while (end < limit) {
        size_t n = mbrlen(text + end, length - end, &state);
        // mbrlen gives 0 on a NUL; counting it as one byte keeps the walk moving forward.
        if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2) || n == 0) {
            // Not a character of this locale: take the byte on its own.
            n = 1;
            state = mbstate_t{};
        }
        if (end + n > limit) break;
        end += n;
    }
    return end;
}

namespace {

struct Placeholder {
    const char *text;
    enum Source { Name1, Name2, Domain1, Domain2, Mac, NetbiosName } source;
};

constexpr Placeholder kName1{"%Name1%", Placeholder::Name1};
constexpr Placeholder kName2{"%Name2%", Placeholder::Name2};
constexpr Placeholder kDomain1{"%Domain1%", Placeholder::Domain1};
constexpr Placeholder kDomain2{"%Domain2%", Placeholder::Domain2};
constexpr Placeholder kMac{"%MAC_ADDRESS%", Placeholder::Mac};
constexpr Placeholder kNetbios{"%NETBIOS_NAME%", Placeholder::NetbiosName};

// Each placeholder is replaced once, at its first occurrence, in this order, and a later step
// searches the text that earlier steps produced. So a Name1 of "%Domain1%" is itself replaced by
// domain1, and a second "%Name1%" stays literal. The domain order has no MAC or NETBIOS entries,
// so those stay literal in the domain template.
constexpr Placeholder kUserOrder[] = {kName1, kName2, kDomain1, kDomain2, kMac, kNetbios};
constexpr Placeholder kDomainOrder[] = {kDomain1, kDomain2, kName1, kName2};

// Twelve upper-case hex digits without separators: bytes 00 1A 2B 3C 4D 5E give "001A2B3C4D5E". A
// missing callback or a non-zero return gives the empty text.
std::string MacValue(const RuleDevice &device) {
    unsigned char mac[6] = {};
    if (device.getMac == nullptr || device.getMac(mac) != 0) return "";
    char text[13];
    const int n = snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", mac[0], mac[1], mac[2],
                           mac[3], mac[4], mac[5]);
    return n == 12 ? std::string(text, 12) : std::string();
}

// The device's name from the host registry, at most the room left from `offset` to the end of
// the working text. A value that cannot be read is the empty text.
std::string NetbiosValue(const RuleDevice &device, size_t offset) {
    // room is the space left from the placeholder's offset: at offset 10 it is kTextMax - 10, and
    // at kTextMax or beyond it is 0. The buffer has a full kRuleTextSize bytes, so room never
    // exceeds it.
    HKEY key = nullptr;
    if (device.openKey == nullptr || device.openKey(HKEY_LOCAL_MACHINE, L"Ident", 0, 0, &key) != 0)
        return "";
    char name[kRuleTextSize] = {};
    const DWORD room = static_cast<DWORD>(offset < kTextMax ? kTextMax - offset : 0);
    DWORD size = room;
    DWORD type = 0;
    const LONG status = device.queryValue != nullptr
                            ? device.queryValue(key, L"Name", nullptr, &type,
                                                reinterpret_cast<BYTE *>(name), &size)
                            : -1;
    // The key is closed whether or not the query succeeded.
    if (device.closeKey != nullptr) device.closeKey(key);
    if (status != 0) return "";
    // The reported size is capped at room, so strnlen never reads past the bytes that were asked
    // for.
    const size_t delivered = std::min<size_t>(size, room);
    return std::string(name, strnlen(name, delivered));
}

std::string_view PartValue(const RuleParts &parts, Placeholder::Source source) {
    switch (source) {
    case Placeholder::Name1: return parts.name1;
    case Placeholder::Name2: return parts.name2;
    case Placeholder::Domain1: return parts.domain1;
    case Placeholder::Domain2: return parts.domain2;
    default: return {};
    }
}

// One replacement step: the first occurrence of the placeholder, if any, becomes its value.
void ReplaceFirst(std::string *text, const Placeholder &placeholder, const RuleParts &parts,
                  const RuleDevice &device, bool utf8) {
    const size_t at = text->find(placeholder.text);
    if (at == std::string::npos) return;
    std::string value;
    if (placeholder.source == Placeholder::Mac)
        value = MacValue(device);
    else if (placeholder.source == Placeholder::NetbiosName)
        value = NetbiosValue(device, at);
    else
        value = PartValue(parts, placeholder.source);
    // The tail is copied before resize, which cuts away the text it comes from.
    const std::string tail = text->substr(at + strlen(placeholder.text));
    text->resize(at);
    text->append(value).append(tail);
    // A long value can push the end of the tail past kTextMax; the cut happens at a character
    // boundary.
    text->resize(CharBoundaryAtMost(text->data(), text->size(), kTextMax, utf8));
}

}  // namespace

void ExpandTemplate(const char *templ, RuleTemplate which, const RuleParts &parts,
                    const RuleDevice &device, bool utf8, char *out) {
    std::string text = templ != nullptr ? templ : "";
    // The template is cut before any replacement, so the offsets that NetbiosValue receives are
    // already within the limit.
    text.resize(CharBoundaryAtMost(text.data(), text.size(), kTextMax, utf8));
    if (which == RuleTemplate::Domain) {
        for (const Placeholder &p : kDomainOrder) ReplaceFirst(&text, p, parts, device, utf8);
    } else {
        for (const Placeholder &p : kUserOrder) ReplaceFirst(&text, p, parts, device, utf8);
    }
    // out must hold kRuleTextSize bytes: at most kTextMax bytes of text, plus the NUL.
    memcpy(out, text.c_str(), text.size() + 1);
}

namespace {

// The texts of one run in the character set the engine works in.
struct EngineTexts {
    bool utf8 = false;
    std::string userFormat, user, domainFormat, domain, userTemplate, domainTemplate,
        passwordTemplate;
};

bool ToLocale(const std::string &utf8, std::string *out) {
    gsize written = 0;
    GText converted(g_locale_from_utf8(utf8.c_str(), -1, nullptr, &written, nullptr));
    if (!converted) return false;
    out->assign(converted.get(), strnlen(converted.get(), written));
    return true;
}

EngineTexts ToEngine(const RuleTexts &in) {
    EngineTexts out;
    const std::string RuleTexts::*fields[] = {
        &RuleTexts::userFormat,     &RuleTexts::user,           &RuleTexts::domainFormat,
        &RuleTexts::domain,         &RuleTexts::userTemplate,   &RuleTexts::domainTemplate,
        &RuleTexts::passwordTemplate};
    std::string EngineTexts::*targets[] = {
        &EngineTexts::userFormat,   &EngineTexts::user,           &EngineTexts::domainFormat,
        &EngineTexts::domain,       &EngineTexts::userTemplate,   &EngineTexts::domainTemplate,
        &EngineTexts::passwordTemplate};
    const char *charset = nullptr;
    // g_get_charset returns TRUE when the locale's character set is UTF-8, and then nothing is
    // converted.
    out.utf8 = g_get_charset(&charset);
    for (size_t i = 0; i < std::size(fields) && !out.utf8; ++i) {
        // A text the locale cannot hold would be damaged there: the run stays in UTF-8.
        if (!ToLocale(in.*fields[i], &(out.*targets[i]))) out.utf8 = true;
    }
    // All texts or none are converted, so sscanf and the templates never see two encodings in one
    // run.
    if (out.utf8) {
        for (size_t i = 0; i < std::size(fields); ++i) out.*targets[i] = in.*fields[i];
    }
    return out;
}

// Back to UTF-8 for display or hand-over. Bytes that are no character (a part cut inside one)
// become U+FFFD; the rest is kept.
std::string FromEngine(const char *text, bool utf8) {
    // The whole text is converted first. Only when that fails does the loop rebuild it piece by
    // piece.
    if (!utf8) {
        if (GText converted{g_locale_to_utf8(text, -1, nullptr, nullptr, nullptr)})
            return converted.get();
        std::string result;
        const char *rest = text;
        while (*rest != '\0') {
            gsize read = 0;
            const size_t left = strlen(rest);
            GText piece(g_locale_to_utf8(rest, -1, &read, nullptr, nullptr));
            if (piece) return result + piece.get();
            // On an illegal sequence, read is the offset after the last valid input, so the prefix
            // before the bad byte converts cleanly. "ab", FF, "cd" gives "ab", then U+FFFD, then
            // "cd".
            GText prefix(g_locale_to_utf8(rest, static_cast<gssize>(read), nullptr, nullptr, nullptr));
            if (prefix) result += prefix.get();
            result += "\xEF\xBF\xBD";
            // One byte is skipped past the bad one, but never past the terminator, so the loop
            // always advances and ends.
            rest += std::min<size_t>(read + 1, left);
        }
        return result;
    }
    // In UTF-8 mode, invalid sequences become U+FFFD and the valid text is kept.
    GText valid(g_utf8_make_valid(text, -1));
    return valid.get();
}

}  // namespace

// A format problem is recorded but does not stop the run: that input's parts stay empty and the
// templates still expand. When rebuildPassword is off, result.password keeps its default value.
RuleResult ApplyRule(const RuleTexts &texts, const RuleDevice &device) {
    const EngineTexts in = ToEngine(texts);
    RuleParts parts{};
    RuleResult result;
    result.userFormatProblem =
        SplitByFormat(in.userFormat.c_str(), in.user.c_str(), parts.name1, parts.name2);
    result.domainFormatProblem =
        SplitByFormat(in.domainFormat.c_str(), in.domain.c_str(), parts.domain1, parts.domain2);
    result.name1 = FromEngine(parts.name1, in.utf8);
    result.name2 = FromEngine(parts.name2, in.utf8);
    result.domain1 = FromEngine(parts.domain1, in.utf8);
    result.domain2 = FromEngine(parts.domain2, in.utf8);

    // One buffer serves all three templates; each result is converted out of it before the next
    // expansion overwrites it.
    char text[kRuleTextSize];
    ExpandTemplate(in.userTemplate.c_str(), RuleTemplate::UserName, parts, device, in.utf8, text);
    result.user = FromEngine(text, in.utf8);
    ExpandTemplate(in.domainTemplate.c_str(), RuleTemplate::Domain, parts, device, in.utf8, text);
    result.domain = FromEngine(text, in.utf8);
    if (texts.rebuildPassword) {
        ExpandTemplate(in.passwordTemplate.c_str(), RuleTemplate::Password, parts, device, in.utf8,
                       text);
        result.password = FromEngine(text, in.utf8);
    }
    return result;
}
