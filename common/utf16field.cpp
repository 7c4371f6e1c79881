/*
 * Converts between UTF-8 strings and the records' fixed UTF-16 fields through GLib, with every
 * read and write bounded by the field's capacity in units.
 */
#include "utf16field.h"

#include "gowned.h"

#include <cstring>

namespace {

bool IsHighSurrogate(WCHAR16 unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

}  // namespace

size_t Utf16FieldLength(const WCHAR16 *field, size_t capacity) {
    size_t n = 0;
    while (n < capacity && field[n] != 0) ++n;
    return n;
}

int WriteUtf16Field(WCHAR16 *field, size_t capacity, const char *utf8) {
    if (field == nullptr || capacity == 0) return -1;
    memset(field, 0, capacity * sizeof(WCHAR16));
    if (utf8 == nullptr) return 0;
    glong units = 0;
    GOwned<gunichar2> text(g_utf8_to_utf16(utf8, -1, nullptr, &units, nullptr));
    if (!text) return -1;
    size_t n = static_cast<size_t>(units);
    // Example: "ab" followed by one surrogate pair is 4 units. With capacity 4, n becomes 3, and
    // unit 2 is a high surrogate, so n becomes 2 and the field holds "ab".
    if (n > capacity - 1) {
        n = capacity - 1;
        if (n > 0 && IsHighSurrogate(text.get()[n - 1])) --n;
    }
    memcpy(field, text.get(), n * sizeof(WCHAR16));
    return static_cast<int>(n);
}

char *ReadUtf16Field(const WCHAR16 *field, size_t capacity) {
    if (field == nullptr) return nullptr;
    // The conversion stops at the NUL or at capacity, so a field with no NUL is still read within
    // its bounds.
    const size_t n = Utf16FieldLength(field, capacity);
    return g_utf16_to_utf8(reinterpret_cast<const gunichar2 *>(field), static_cast<glong>(n),
                           nullptr, nullptr, nullptr);
}
