// The text field rules: zero the array, copy at most capacity - 1 units, read to the first NUL
// and never past the capacity.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "gowned.h"
#include "utf16field.h"

namespace {

std::string Read(const WCHAR16 *field, size_t capacity) {
    GText text(ReadUtf16Field(field, capacity));
    return text ? text.get() : "<null>";
}

struct WriteCase {
    const char *name;
    const char *text;
    int units;             // expected result
    const char *readBack;  // expected text read back
};

TEST(Utf16Field, WriteCutsAtCapacityAndKeepsTheNulInside) {
    const WriteCase cases[] = {
        {"empty", "", 0, ""},
        {"null", nullptr, 0, ""},
        {"fits", "abcd", 4, "abcd"},
        {"exactly capacity minus one", "abcdefg", 7, "abcdefg"},
        {"one too many", "abcdefgh", 7, "abcdefg"},
        {"far too long", "abcdefghijklmnopqrstuvwxyz", 7, "abcdefg"},
        {"non-ASCII", "\xC3\xA4\xC3\xB6\xC3\xBC", 3, "\xC3\xA4\xC3\xB6\xC3\xBC"},
        // U+1F600 takes two units; cutting between them would leave half a character.
        {"surrogate pair at the cut", "abcdef\xF0\x9F\x98\x80", 6, "abcdef"},
        {"surrogate pair that fits", "abcde\xF0\x9F\x98\x80", 7, "abcde\xF0\x9F\x98\x80"},
        {"invalid UTF-8", "ab\xFF", -1, ""},
    };
    for (const WriteCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::array<WCHAR16, 10> guarded;
        guarded.fill(0xAAAA);
        WCHAR16 *field = guarded.data() + 1;  // capacity 8, with a guard unit on each side
        EXPECT_EQ(WriteUtf16Field(field, 8, c.text), c.units);
        EXPECT_EQ(guarded[0], 0xAAAA);
        EXPECT_EQ(guarded[9], 0xAAAA);
        EXPECT_EQ(field[7], 0) << "the last unit is always the terminator";
        EXPECT_EQ(Read(field, 8), c.readBack);
    }
}

TEST(Utf16Field, WriteZeroesEverythingBehindTheText) {
    WCHAR16 field[8];
    WriteUtf16Field(field, 8, "abcdefg");
    WriteUtf16Field(field, 8, "x");
    for (int i = 1; i < 8; ++i) EXPECT_EQ(field[i], 0) << i;
}

TEST(Utf16Field, ReadNeverPassesTheCapacity) {
    // A field without a NUL, as a record from elsewhere may hold: cut at the capacity.
    const WCHAR16 field[6] = {'a', 'b', 'c', 'd', 'X', 0};
    EXPECT_EQ(Read(field, 4), "abcd");
    EXPECT_EQ(Utf16FieldLength(field, 4), 4u);
    EXPECT_EQ(Read(field, 6), "abcdX");
}

TEST(Utf16Field, ReadOfUnpairedSurrogateFails) {
    const WCHAR16 field[4] = {'a', 0xD800, 'b', 0};
    EXPECT_EQ(Read(field, 4), "<null>");
    EXPECT_EQ(ReadUtf16Field(nullptr, 4), nullptr);
}

}  // namespace
