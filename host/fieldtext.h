// Record fields as text, in the syntax that `set` accepts and `dump` writes: numbers in decimal
// (or 0x-prefixed hexadecimal on input), texts as UTF-8, byte arrays as hexadecimal digits.
#ifndef TESSEL_HOST_FIELDTEXT_H
#define TESSEL_HOST_FIELDTEXT_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "recordfields.h"

// Sets one field of `bytes` from its text; the bytes only change when the whole value is good.
// Otherwise false, with a message naming the value, the field and what was expected.
bool AssignField(const FieldDesc &field, const char *value, std::vector<uint8_t> *bytes,
                 std::string *error);

// The field's value as text, or nothing when the record does not hold the whole field or its
// text is not valid UTF-16.
std::optional<std::string> FieldText(const FieldDesc &field, const std::vector<uint8_t> &bytes);

// The command-line record is as long as its text: sets its unit count from the text in a
// whole-page buffer and returns the size to write.
size_t CmdLineRecordSize(std::vector<uint8_t> *bytes);

// Every byte as two lower-case hexadecimal digits, and back; false on a bad digit or count.
std::string HexText(const uint8_t *data, size_t size);
bool ParseHexText(const char *text, std::vector<uint8_t> *bytes);

#endif
