/*
 * Converts record fields to and from text. AssignField parses a value according to the field's
 * kind and writes it at the field's offset, and FieldText reads it back. Text fields go through
 * UTF-16 conversion and byte fields through HexText and ParseHexText. Every failure builds its
 * message through Bad, which returns false so that callers can return its result directly.
 */
#include "fieldtext.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gowned.h"
#include "utf16field.h"
#include "verbs.h"

namespace {

template <typename T>
T LoadAt(const std::vector<uint8_t> &bytes, size_t offset) {
    T value;
    // Copying through memcpy reads a value at any offset, whatever its alignment.
    memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

template <typename T>
void StoreAt(uint8_t *at, T value) {
    memcpy(at, &value, sizeof value);
}

bool Bad(std::string *error, const FieldDesc &field, const char *value, const char *expected) {
    GText message(g_strdup_printf("bad value '%s' for %s: expected %s", value, field.name, expected));
    *error = message.get();
    return false;
}

bool AssignText(const FieldDesc &field, const char *value, uint8_t *at, std::string *error) {
    // One unit is kept for the terminator, so a 64-byte field holds 32 units and takes at most 31
    // units of text.
    const size_t capacity = field.size / 2;
    glong length = 0;
    GOwned<gunichar2> converted(g_utf8_to_utf16(value, -1, nullptr, &length, nullptr));
    // The conversion serves only to check the value and count its units; nothing is written before
    // both checks pass.
    if (!converted) return Bad(error, field, value, "UTF-8 text");
    if (static_cast<size_t>(length) > capacity - 1) {
        GText message(g_strdup_printf("value for %s too long: %ld UTF-16 units, at most %zu", field.name,
                                      length, capacity - 1));
        *error = message.get();
        return false;
    }
    // The units start zeroed, so any part of the field that WriteUtf16Field leaves unwritten is
    // stored as zero.
    std::vector<WCHAR16> units(capacity);
    WriteUtf16Field(units.data(), capacity, value);
    memcpy(at, units.data(), field.size);
    return true;
}

bool AssignBytes(const FieldDesc &field, const char *value, uint8_t *at, std::string *error) {
    std::vector<uint8_t> parsed;
    // The byte count must match exactly: a 4-byte field needs 8 digits, and 6 or 10 digits are
    // rejected with "8 hexadecimal digits".
    if (!ParseHexText(value, &parsed) || parsed.size() != field.size) {
        char expected[64];
        snprintf(expected, sizeof expected, "%zu hexadecimal digits", 2 * field.size);
        return Bad(error, field, value, expected);
    }
    memcpy(at, parsed.data(), parsed.size());
    return true;
}

}  // namespace

bool AssignField(const FieldDesc &field, const char *value, std::vector<uint8_t> *bytes,
                 std::string *error) {
    unsigned long long number = 0;
    // The caller must give a buffer that holds the whole field, because the offset is not checked
    // here.
    uint8_t *at = bytes->data() + field.offset;
    switch (field.kind) {
        case FieldKind::U8:
            if (!ParseNumber(value, 0xFF, &number)) return Bad(error, field, value, "a number from 0 to 255");
            *at = static_cast<uint8_t>(number);
            return true;
        case FieldKind::U16:
            if (!ParseNumber(value, 0xFFFF, &number)) return Bad(error, field, value, "a number from 0 to 65535");
            StoreAt(at, static_cast<uint16_t>(number));
            return true;
        case FieldKind::U32:
            if (!ParseNumber(value, 0xFFFFFFFFull, &number))
                return Bad(error, field, value, "a number from 0 to 4294967295");
            StoreAt(at, static_cast<uint32_t>(number));
            return true;
        case FieldKind::I32: {
            // The limit depends on the sign. "-2147483648" parses the magnitude 0x80000000, which
            // is negated as long long and fits int32_t, while "2147483648" is rejected.
            const bool negative = value[0] == '-';
            if (!ParseNumber(value + (negative ? 1 : 0), negative ? 0x80000000ull : 0x7FFFFFFFull, &number))
                return Bad(error, field, value, "a number from -2147483648 to 2147483647");
            StoreAt(at, static_cast<int32_t>(negative ? -static_cast<long long>(number)
                                                      : static_cast<long long>(number)));
            return true;
        }
        case FieldKind::Text: return AssignText(field, value, at, error);
        case FieldKind::Bytes: return AssignBytes(field, value, at, error);
    }
    // Reached only for a kind value outside the enumeration.
    return false;
}

std::optional<std::string> FieldText(const FieldDesc &field, const std::vector<uint8_t> &bytes) {
    // The check is written as a subtraction, so offset plus size cannot overflow. With offset 10,
    // size 8 and a 16-byte record, 6 bytes remain, which is fewer than 8, so the result is
    // nothing.
    if (field.offset > bytes.size() || bytes.size() - field.offset < field.size) return std::nullopt;
    switch (field.kind) {
        case FieldKind::U8: return std::to_string(LoadAt<uint8_t>(bytes, field.offset));
        case FieldKind::U16: return std::to_string(LoadAt<uint16_t>(bytes, field.offset));
        case FieldKind::U32: return std::to_string(LoadAt<uint32_t>(bytes, field.offset));
        case FieldKind::I32: return std::to_string(LoadAt<int32_t>(bytes, field.offset));
        case FieldKind::Text: {
            // An odd field size drops its last byte, and the copy gives the units storage of their
            // own type.
            std::vector<WCHAR16> units(field.size / 2);
            memcpy(units.data(), bytes.data() + field.offset, units.size() * 2);
            GText text(ReadUtf16Field(units.data(), units.size()));
            if (!text) return std::nullopt;
            return std::string(text.get());
        }
        case FieldKind::Bytes: return HexText(bytes.data() + field.offset, field.size);
    }
    return std::nullopt;
}

size_t CmdLineRecordSize(std::vector<uint8_t> *bytes) {
    // The unit count runs from the text to the end of the buffer. Text "abc" gives length 3 and
    // stores dwlencmd 4, counting the terminator.
    const size_t capacity = (bytes->size() - offsetof(VDMLXCMD_POLICY, stData.wszcmd)) / 2;
    std::vector<WCHAR16> units(capacity);
    memcpy(units.data(), bytes->data() + offsetof(VDMLXCMD_POLICY, stData.wszcmd), capacity * 2);
    const auto length = static_cast<DWORD>(Utf16FieldLength(units.data(), capacity));
    const DWORD lencmd = length + 1;
    memcpy(bytes->data() + offsetof(VDMLXCMD_POLICY, stData.dwlencmd), &lencmd, sizeof lencmd);
    return VdmlxcmdRecordSize(length);
}

std::string HexText(const uint8_t *data, size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * size);
    for (size_t i = 0; i < size; ++i) {
        // The high nibble comes first: 0x3F becomes "3f".
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 0x0F];
    }
    return text;
}

bool ParseHexText(const char *text, std::vector<uint8_t> *bytes) {
    const size_t digits = strlen(text);
    // An odd count or any non-digit is rejected before bytes is resized. Empty text yields no
    // bytes and true.
    if (digits % 2 != 0 || strspn(text, "0123456789abcdefABCDEF") != digits) return false;
    bytes->resize(digits / 2);
    for (size_t i = 0; i < bytes->size(); ++i)
        (*bytes)[i] = static_cast<uint8_t>(g_ascii_xdigit_value(text[2 * i]) << 4 |
                                           g_ascii_xdigit_value(text[2 * i + 1]));
    return true;
}
