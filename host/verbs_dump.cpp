// dump and load: the store's records as a GLib key file, one group per record ("device-local
// 1096 2") and one key per field, with the names and values that `set` takes. A record that the
// field tables do not know, or whose bytes its fields do not rebuild exactly, is one "payload"
// key in hexadecimal, so that a dump is a faithful backup.
#include <glib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fieldtext.h"
#include "gowned.h"
#include "hostapi.h"
#include "verbs.h"

using tessel::store::Source;

namespace {

// The one key of a group whose record is stored as raw bytes in hexadecimal instead of as fields.
constexpr char kPayloadKey[] = "payload";
// The store keeps no payload larger than this.
constexpr size_t kMaxPayload = 1u << 20;
// The most bytes that load reads from a dump file before giving up.
constexpr size_t kMaxLoadFile = 64u << 20;

// Lets KeyFile free the GLib key file when it goes out of scope, including on early returns.
struct KeyFileDeleter {
    void operator()(GKeyFile *file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileDeleter>;

using FieldValues = std::vector<std::pair<const FieldDesc *, std::string>>;

// The command-line record is the one whose size follows its text rather than a fixed record size.
bool IsCmdLine(DWORD dwClass, DWORD dwSubClass) {
    return dwClass == TESSEL_CLASS && dwSubClass == CMDLINE_SUBCLASS;
}

// A key file key cannot hold brackets, which mark a translated key there:
// "LanguagesArray[0].dwLanguageID" is written "LanguagesArray.0.dwLanguageID".
std::string KeyName(const char *field) {
    // Each '[' becomes '.' and each ']' is dropped, so a nested index like "a[1][2]" becomes
    // "a.1.2".
    std::string key;
    for (const char *p = field; *p != '\0'; ++p) {
        if (*p == '[') key += '.';
        else if (*p != ']') key += *p;
    }
    return key;
}

// By its key name, or as `set` finds fields: by full name or unambiguous last part.
const FieldDesc *FieldByKey(const RecordDesc &record, const std::string &key) {
    // The exact key name is tried first, so a key written by dump maps back to its own field even
    // when its last part alone would be ambiguous.
    for (const FieldDesc &field : record.fields)
        if (KeyName(field.name) == key) return &field;
    return FindField(record, key);
}

std::string GroupName(const Source &source, DWORD dwClass, DWORD dwSubClass) {
    // For example, "device-local 513 1096". ParseGroupName splits this on single spaces to read it
    // back.
    return std::string(source.folder) + " " + std::to_string(dwClass) + " " + std::to_string(dwSubClass);
}

// A new record is built as `set` builds one: from zeros at the record's size, or a whole page
// for the command-line record, which its text then sizes.
void StartPayload(const RecordDesc &record, std::vector<uint8_t> *bytes) {
    // Fields not assigned afterwards stay zero, so a record built this way does not inherit
    // anything from what is stored.
    bytes->assign(IsCmdLine(record.dwClass, record.dwSubClass) ? POLICY_PAGE_SIZE : record.size, 0);
}

void FinishPayload(const RecordDesc &record, std::vector<uint8_t> *bytes) {
    // Trims the page down to CmdLineRecordSize, so the record takes only the length its text
    // needs.
    if (IsCmdLine(record.dwClass, record.dwSubClass)) bytes->resize(CmdLineRecordSize(bytes));
}

bool BuildFromFields(const RecordDesc &record, const FieldValues &values, std::vector<uint8_t> *bytes,
                     std::string *error) {
    // dump uses this same path to check a record, and load uses it to build one, so what dump
    // accepts as fields is what load rebuilds.
    StartPayload(record, bytes);
    for (const auto &[field, text] : values)
        if (!AssignField(*field, text.c_str(), bytes, error)) return false;
    FinishPayload(record, bytes);
    return true;
}

// The field values of a stored payload, or nothing when they would not rebuild it byte for byte.
std::optional<FieldValues> FieldsOf(const RecordDesc &record, const std::vector<uint8_t> &payload) {
    std::vector<uint8_t> view = payload;
    // A stored command-line record is shorter than a page. It is padded with zeros here so the
    // field reader sees the layout it was built from.
    if (IsCmdLine(record.dwClass, record.dwSubClass) && view.size() < POLICY_PAGE_SIZE)
        view.resize(POLICY_PAGE_SIZE, 0);
    FieldValues values;
    for (const FieldDesc &field : record.fields) {
        std::optional<std::string> text = FieldText(field, view);
        // Any field the reader cannot express as text sends the whole record to the hex fallback.
        if (!text) return std::nullopt;
        values.emplace_back(&field, std::move(*text));
    }
    std::vector<uint8_t> rebuilt;
    std::string error;
    // Text that would not rebuild the stored bytes exactly, for example because of bytes no field
    // covers, would lose data on load, so the record is written as hex instead.
    if (!BuildFromFields(record, values, &rebuilt, &error) || rebuilt != payload) return std::nullopt;
    return values;
}

void AddRecord(GKeyFile *file, const Source &source, DWORD dwClass, DWORD dwSubClass,
               const std::vector<uint8_t> &payload) {
    const std::string group = GroupName(source, dwClass, dwSubClass);
    const RecordDesc *record = FindRecordDesc(dwClass, dwSubClass);
    const std::optional<FieldValues> values = record ? FieldsOf(*record, payload) : std::nullopt;
    if (values) {
        for (const auto &[field, text] : *values)
            g_key_file_set_string(file, group.c_str(), KeyName(field->name).c_str(), text.c_str());
        // The record's name is written as the group's comment line. The leading space gives "#
        // name" in the output.
        g_key_file_set_comment(file, group.c_str(), nullptr, (std::string(" ") + record->name).c_str(), nullptr);
        return;
    }
    g_key_file_set_string(file, group.c_str(), kPayloadKey, HexText(payload.data(), payload.size()).c_str());
    // The comment says why the record is in hex: either no field table exists, or its fields do
    // not rebuild the bytes.
    const std::string comment = record ? " " + std::string(record->name) + ", " + std::to_string(payload.size()) +
                                             " bytes that its fields do not describe exactly"
                                       : " unknown record, " + std::to_string(payload.size()) + " bytes";
    g_key_file_set_comment(file, group.c_str(), nullptr, comment.c_str(), nullptr);
}

bool WriteOutput(const Verb &verb, const char *path, const char *text, size_t length) {
    if (path == nullptr) {
        // With no --output option, the dump goes to standard output unchanged.
        fwrite(text, 1, length, stdout);
        return true;
    }
    // A dump holds secrets: no other user may read it, not even for a moment.
    GError *error = nullptr;
    // The consistent mode writes to a temporary file and renames it into place, with mode 0600 set
    // at creation. An interrupted write never leaves a partial dump under the target name.
    if (!g_file_set_contents_full(path, text, static_cast<gssize>(length), G_FILE_SET_CONTENTS_CONSISTENT,
                                  0600, &error)) {
        fprintf(stderr, "tessel-host %s: %s\n", verb.name, error->message);
        g_error_free(error);
        return false;
    }
    return true;
}

// --- reading a dump back ------------------------------------------------------------------

struct KeyLine {
    std::string name;
    // The 1-based line number in the dump text, used in error messages.
    int line;
};

struct GroupLines {
    std::string name;
    int line;
    // Keys in the order they appear, each with its own line number.
    std::vector<KeyLine> keys;
};

std::string Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    // Trailing '\r' is also dropped, so a CRLF line like "  a=b\r" becomes "a=b".
    const size_t last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// Where each group and key stands, which GLib's parser does not say, and the first line that
// is neither a group, a key nor a comment.
bool ScanLines(const std::string &text, std::vector<GroupLines> *groups, std::string *error) {
    int line = 0;
    for (size_t at = 0; at < text.size();) {
        // The last line may lack a newline. find then returns npos, and min turns it into the
        // text's end.
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string content = Trimmed(std::string_view(text).substr(at, end - at));
        at = end + 1;
        ++line;
        // Checked line by line here, so that the error can name the line.
        if (!g_utf8_validate(content.data(), static_cast<gssize>(content.size()), nullptr)) {
            *error = "line " + std::to_string(line) + ": not UTF-8 text";
            return false;
        }
        if (content.empty() || content[0] == '#') continue;
        if (content[0] == '[') {
            if (content.back() != ']') {
                *error = "line " + std::to_string(line) + ": a group name needs its closing ']'";
                return false;
            }
            const std::string name = content.substr(1, content.size() - 2);
            // A repeated group is refused here with both line numbers, rather than left to the key
            // file parser.
            for (const GroupLines &group : *groups)
                if (group.name == name) {
                    *error = "line " + std::to_string(line) + ": group [" + name + "] repeats line " +
                             std::to_string(group.line);
                    return false;
                }
            groups->push_back({name, line, {}});
            continue;
        }
        const size_t equals = content.find('=');
        // A key before any group has no record to belong to.
        if (equals == std::string::npos || groups->empty()) {
            *error = "line " + std::to_string(line) + ": neither a [group], a FIELD=VALUE in a group nor a # comment";
            return false;
        }
        // Only the key part is trimmed here. The value is later taken from GLib, which unescapes
        // it.
        const std::string key = Trimmed(std::string_view(content).substr(0, equals));
        // A field given twice in one group is refused, so no value silently replaces another.
        for (const KeyLine &seen : groups->back().keys)
            if (seen.name == key) {
                *error = "line " + std::to_string(line) + ": " + key + " repeats line " + std::to_string(seen.line);
                return false;
            }
        groups->back().keys.push_back({key, line});
    }
    return true;
}

// A record that has been fully checked and is ready for WritePolicy. source points into the
// Sources() table.
struct Pending {
    const Source *source;
    DWORD dwClass;
    DWORD dwSubClass;
    std::vector<uint8_t> payload;
};

std::string At(int line) { return "line " + std::to_string(line) + ": "; }

bool ParseGroupName(const GroupLines &group, Pending *record, std::string *error) {
    // Splitting on single spaces means a doubled space yields an empty word and a fourth element,
    // so such a group name is refused.
    g_auto(GStrv) words = g_strsplit(group.name.c_str(), " ", -1);
    unsigned long long c = 0, s = 0;
    if (g_strv_length(words) != 3 || (record->source = ParseSource(words[0])) == nullptr ||
        !ParseNumber(words[1], 0xFFFFFFFFull, &c) || !ParseNumber(words[2], 0xFFFFFFFFull, &s)) {
        *error = At(group.line) + "bad group [" + group.name +
                 "]: expected [SOURCE CLASS SUBCLASS], SOURCE one of user-imposed, device-imposed, "
                 "user-local, device-local";
        return false;
    }
    record->dwClass = static_cast<DWORD>(c);
    record->dwSubClass = static_cast<DWORD>(s);
    return true;
}

// One key's unescaped value; the line is named when its escapes are bad.
bool KeyValue(GKeyFile *file, const GroupLines &group, const KeyLine &key, std::string *value,
              std::string *error) {
    GError *failure = nullptr;
    // g_key_file_get_string undoes the escapes that g_key_file_set_string added when dump wrote
    // the value.
    GText text(g_key_file_get_string(file, group.name.c_str(), key.name.c_str(), &failure));
    if (!text) {
        *error = At(key.line) + key.name + ": " + (failure ? failure->message : "unreadable value");
        if (failure) g_error_free(failure);
        return false;
    }
    *value = text.get();
    return true;
}

bool PayloadFromHex(GKeyFile *file, const GroupLines &group, Pending *record, std::string *error) {
    // Without field tables, a record can only come back from the raw payload key, and no other key
    // is allowed beside it.
    if (group.keys.size() != 1 || group.keys[0].name != kPayloadKey) {
        const int line = group.keys.empty() ? group.line : group.keys[0].line;
        *error = At(line) + "[" + group.name + "] is no record the field tables know: it takes one key, " +
                 kPayloadKey + "=HEX";
        return false;
    }
    std::string hex;
    if (!KeyValue(file, group, group.keys[0], &hex, error)) return false;
    // kMaxPayload is 1 MiB of bytes, which is 2 MiB of hex digits.
    if (!ParseHexText(hex.c_str(), &record->payload) || record->payload.size() > kMaxPayload) {
        *error = At(group.keys[0].line) + "bad value for " + kPayloadKey +
                 ": expected an even number of hexadecimal digits, at most 2 MiB of them";
        return false;
    }
    return true;
}

bool PayloadFromFields(GKeyFile *file, const GroupLines &group, const RecordDesc &desc, Pending *record,
                       std::string *error) {
    // A known record that dump wrote as hex, because its fields did not rebuild it, is read back
    // as hex too.
    if (group.keys.size() == 1 && group.keys[0].name == kPayloadKey) return PayloadFromHex(file, group, record, error);
    // Load replaces the record and does not merge into it: any field the group leaves out is zero
    // in what gets written.
    StartPayload(desc, &record->payload);
    for (const KeyLine &key : group.keys) {
        const FieldDesc *field = FieldByKey(desc, key.name);
        if (field == nullptr) {
            *error = At(key.line) + desc.name + " has no field '" + key.name + "' (or the name is ambiguous)";
            return false;
        }
        std::string value, problem;
        if (!KeyValue(file, group, key, &value, error)) return false;
        if (!AssignField(*field, value.c_str(), &record->payload, &problem)) {
            *error = At(key.line) + problem;
            return false;
        }
    }
    FinishPayload(desc, &record->payload);
    return true;
}

bool ReadDump(const std::string &text, std::vector<Pending> *records, std::string *error) {
    std::vector<GroupLines> groups;
    // The line scan runs first, so structural errors carry line numbers. GLib then parses the same
    // text for the unescaped values.
    if (!ScanLines(text, &groups, error)) return false;
    KeyFile file(g_key_file_new());
    GError *failure = nullptr;
    if (!g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_NONE, &failure)) {
        *error = failure->message;
        g_error_free(failure);
        return false;
    }
    for (const GroupLines &group : groups) {
        // Zero-initialised, so a group rejected part-way never leaves stale fields behind.
        Pending record{};
        if (!ParseGroupName(group, &record, error)) return false;
        const RecordDesc *desc = FindRecordDesc(record.dwClass, record.dwSubClass);
        const bool good = desc ? PayloadFromFields(file.get(), group, *desc, &record, error)
                               : PayloadFromHex(file.get(), group, &record, error);
        if (!good) return false;
        records->push_back(std::move(record));
    }
    return true;
}

// A pipe is read as well as a file, but no input may grow without end.
bool ReadWholeFile(const char *path, std::string *text, std::string *error) {
    // stdio reads a pipe as well as a regular file, so load can take its input from a pipe.
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        *error = g_strerror(errno);
        return false;
    }
    char buffer[65536];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0 && text->size() <= kMaxLoadFile) text->append(buffer, n);
    const bool failed = ferror(file) != 0;
    fclose(file);
    if (failed) *error = "read error";
    else if (text->size() > kMaxLoadFile) *error = "larger than 64 MiB, which no dump is";
    // The caller passes an empty error string, so an empty string here means success.
    return error->empty();
}

// Warnings logged while the store is read: each names a record file the dump leaves out.
int g_readWarnings = 0;

// Counts warning-level messages, then passes every message to GLib's default handler so it is
// still printed.
void CountWarning(const gchar *domain, GLogLevelFlags level, const gchar *message, gpointer data) {
    if ((level & G_LOG_LEVEL_WARNING) != 0) ++g_readWarnings;
    g_log_default_handler(domain, level, message, data);
}

// The number of positional arguments decides the filter. None selects every record, one filters by
// class, and two filter by class and subclass.
bool SelectedBy(const Options &options, DWORD dwClass, DWORD dwSubClass, DWORD cls, DWORD sub) {
    if (options.positional.size() >= 1 && dwClass != cls) return false;
    if (options.positional.size() >= 2 && dwSubClass != sub) return false;
    return true;
}

}  // namespace

int VerbDump(const Verb &verb, int argc, char **argv) {
    Options options;
    int status = kExitOk;
    if (!ParseOptions(verb, argc, argv, "--source= --output= ", &options, &status)) return status;
    if (options.positional.size() > 2) return UsageError(verb, "expected at most CLASS SUBCLASS");
    unsigned long long cls = 0, sub = 0;
    if (options.positional.size() >= 1 && !ParseNumber(options.positional[0], 0xFFFFFFFFull, &cls))
        return UsageError(verb, "bad class '%s': expected a number from 0 to 4294967295", options.positional[0]);
    if (options.positional.size() >= 2 && !ParseNumber(options.positional[1], 0xFFFFFFFFull, &sub))
        return UsageError(verb, "bad subclass '%s': expected a number from 0 to 4294967295", options.positional[1]);
    KeyFile file(g_key_file_new());
    // A backup that silently lacks a record is worse than none: damage makes the exit status 1.
    g_log_set_default_handler(CountWarning, nullptr);
    for (const auto &stored : tessel::store::ListRecords()) {
        const Source *source = tessel::store::SourceByBit(stored.source);
        // Both pointers come from the Sources() table, so comparing addresses is enough.
        if (options.source != nullptr && options.source != source) continue;
        if (!SelectedBy(options, stored.dwClass, stored.dwSubClass, static_cast<DWORD>(cls), static_cast<DWORD>(sub)))
            continue;
        // A record that is damaged, or that disappears after being listed, gives no payload and is
        // skipped. Its warning makes the exit status 1.
        const auto payload = tessel::store::LoadStored(*source, stored.dwClass, stored.dwSubClass);
        if (payload) AddRecord(file.get(), *source, stored.dwClass, stored.dwSubClass, *payload);
    }
    gsize length = 0;
    GText text(g_key_file_to_data(file.get(), &length, nullptr));
    // The records that were read are written out before the warning count is checked, so a damaged
    // store still yields a partial backup.
    if (!WriteOutput(verb, options.output, text.get(), length)) return kExitFailed;
    if (g_readWarnings == 0) return kExitOk;
    fprintf(stderr, "tessel-host dump: the dump leaves out the record files named above\n");
    return kExitFailed;
}

int VerbLoad(const Verb &verb, int argc, char **argv) {
    Options options;
    int status = kExitOk;
    if (!ParseOptions(verb, argc, argv, "", &options, &status)) return status;
    if (options.positional.size() != 1) return UsageError(verb, "expected FILE");
    const char *path = options.positional[0];
    std::string text, problem;
    if (!ReadWholeFile(path, &text, &problem)) {
        fprintf(stderr, "tessel-host load: %s: %s\n", path, problem.c_str());
        return kExitFailed;
    }
    // Everything is checked before the first record is written.
    std::vector<Pending> records;
    std::string error;
    if (!ReadDump(text, &records, &error)) {
        fprintf(stderr, "tessel-host load: %s: %s\nnothing was written\n", path, error.c_str());
        return kExitUsage;
    }
    // Records are written in dump order. If a write fails part-way, the records written before it
    // stay written.
    for (const Pending &record : records) {
        // const_cast is needed because WritePolicy takes a non-const pointer.
        if (WritePolicy(const_cast<uint8_t *>(record.payload.data()), static_cast<DWORD>(record.payload.size()),
                        record.dwClass, record.dwSubClass, record.source->bit) != 0) {
            fprintf(stderr, "tessel-host load: could not write class %u subclass %u to %s\n", record.dwClass,
                    record.dwSubClass, record.source->folder);
            return kExitFailed;
        }
    }
    printf("loaded %zu records from %s\n", records.size(), path);
    return kExitOk;
}
