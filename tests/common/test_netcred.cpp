// The network credential reader: strings placed by the record's length fields, never read past
// the bytes that were read.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "netcred.h"

namespace {

// A record of `size` bytes: the lengths at 34 and 36, then the text units from byte 40.
std::vector<BYTE> Record(size_t size, USHORT userLen, USHORT passwordLen, const std::u16string &text) {
    std::vector<BYTE> bytes(size, 0);
    auto put16 = [&](size_t offset, uint16_t value) {
        if (offset + 1 < size) {
            bytes[offset] = static_cast<BYTE>(value & 0xFF);
            bytes[offset + 1] = static_cast<BYTE>(value >> 8);
        }
    };
    put16(34, userLen);
    put16(36, passwordLen);
    for (size_t i = 0; i < text.size(); ++i) put16(40 + 2 * i, text[i]);
    return bytes;
}

struct Case {
    const char *name;
    std::vector<BYTE> record;
    std::optional<std::string> user, password, domain;  // nullopt: null (did not convert)
};

std::string Show(const char *text) { return text != nullptr ? text : "<null>"; }

TEST(NetworkCredentials, StringsArePlacedByTheLengthsAndBoundedByTheRead) {
    using namespace std::string_literals;
    const Case cases[] = {
        // Five characters and two: the password starts at byte 52, the domain at byte 58.
        {"FiveAndTwo", Record(4096, 6, 3, u"alice\0pw\0CORP\0"s), "alice", "pw", "CORP"},
        {"NothingStored", Record(4096, 0, 0, u""), "", "", ""},
        {"LengthsPastTheBuffer", Record(4096, 0xFFFF, 0xFFFF, u"carol\0"s), "carol", "", ""},
        {"DomainPastTheBuffer", Record(4096, 3, 2030, u"bo\0"s), "bo", "", ""},
        // Three units were read: the password's third unit and the domain lie beyond them.
        {"StringRunsIntoTheEnd", Record(46, 1, 5, u"\0abc"s), "", "ab", ""},
        {"OddSizeStopsBeforeHalfAUnit", Record(47, 1, 1, u"\0abcd"s), "", "ab", "b"},
        {"ShorterThanTheHeader", Record(20, 6, 3, u""), "", "", ""},
        {"UnpairedSurrogate", Record(4096, 2, 2, u"u\0\xD800\0d\0"s), "u", std::nullopt, "d"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A copy of exactly the bytes read, so that the sanitizer sees any read past them.
        std::vector<BYTE> exact(c.record);
        NETUI_USERPWDUTF8 out;
        ReadNetworkCredentials(exact.data(), exact.size(), &out);
        auto expect = [](const std::optional<std::string> &want, const char *got) {
            EXPECT_EQ(want ? *want : "<null>", Show(got));
        };
        expect(c.user, out.szUserName);
        expect(c.password, out.szPassword);
        expect(c.domain, out.szDomain);
        EXPECT_EQ(out.dwFlags, 0u);
        FreeNetworkCredentials(&out);
    }
}

}  // namespace
