/*
 * Builds policy records from fixed defaults, writes them to the store, runs GetVDMFromPolicy over
 * two host-style arrays and turns what it filled in into strings. Tests take a base record, change
 * fields, store it, then call BuildVectors, which reads whatever is stored at that moment, so
 * every store must come first. Trace lines are filtered down to store reads, and a temporary
 * g_print handler gathers the library's printed text.
 */
#include "vectors_support.h"

#include <cstring>

#include "hostapi.h"
#include "tessel_policy.h"

namespace vectors {

HostVector::~HostVector() {
    // Entries that GetVDMFromPolicy fills in are freed here as well, so they must come from GLib's
    // allocator; null slots are harmless because g_free ignores null.
    for (char *entry : entries_) g_free(entry);
}

std::vector<std::string> HostVector::Texts(int from, int count) const {
    std::vector<std::string> texts;
    // The index is clamped to the array, so a zero or negative count gives an empty list; from 1
    // with count 3 reads entries 1, 2 and 3.
    for (int i = from; i < from + count && i < kHostVectorSize; ++i)
        texts.emplace_back(entries_[i] != nullptr ? entries_[i] : "(null)");
    return texts;
}

VDMCONNECTIONINFO_POLICY BaseVdmRecord() {
    VDMCONNECTIONINFO_POLICY record{};
    // The length field counts only stConn, not the header in front of it.
    record.header = {VDM_SUBCLASS, 0, sizeof record.stConn};
    record.stConn.bEnable = 1;
    record.stConn.bSSL = 1;
    return record;
}

VDICONNECTIONINFORDP_POLICY BaseRdpRecord() {
    VDICONNECTIONINFORDP_POLICY record{};
    record.header = {RDP_SUBCLASS, 0, sizeof record.stConn};
    record.stConn.bEnable = 1;
    record.stConn.wConnectionDataSize = sizeof(RDP_DATA);
    RDP_DATA &rdp = record.stConn.sRDPData;
    rdp.usResolution = 2;
    rdp.usColorDepth = 24;
    rdp.bDisplayBar = rdp.bRedirectSmartCards = rdp.bFitViewPort = 1;
    rdp.bAutomaticLogon = rdp.bUseUserInfo52 = 1;
    return record;
}

void StoreVdm(const VDMCONNECTIONINFO_POLICY &record) {
    // The local copy lets a const record be handed to WritePolicy by address.
    auto copy = record;
    WritePolicy(&copy, sizeof copy, TESSEL_CLASS, VDM_SUBCLASS, POLICY_WRITE);
}

void StoreRdp(const VDICONNECTIONINFORDP_POLICY &record) {
    auto copy = record;
    WritePolicy(&copy, sizeof copy, TESSEL_CLASS, RDP_SUBCLASS, POLICY_WRITE);
}

void StoreKeyboard(BYTE enable, DWORD defaultLanguage, const std::vector<DWORD> &languages, DWORD count,
                   size_t size) {
    // The buffer is sized by `size`, not by the languages, and `count` is stored as given, so a
    // test can make the count, the array and the record length disagree.
    std::vector<BYTE> bytes(size, 0);
    KEYBOARD_SUBCLASS_DATA head{};
    // The length excludes the 12-byte header: a size of 64 records 52.
    head.header = {KEYBOARD_SUBCLASS_ID, 0, static_cast<DWORD>(size - 12)};
    head.bEnable = enable;
    head.dwNumberOfLanguages = count;
    head.dwDefaultLanguageID = defaultLanguage;
    const size_t fixed = offsetof(KEYBOARD_SUBCLASS_DATA, LanguagesArray);
    // Only the fixed part of head is copied, so its own LanguagesArray never writes into the
    // buffer.
    memcpy(bytes.data(), &head, fixed);
    for (size_t i = 0; i < languages.size(); ++i) {
        const KEYBOARD_LANGUAGE entry = {languages[i], 0x0409};
        // An entry that would not fit whole within `size` is dropped rather than cut.
        if (fixed + (i + 1) * sizeof entry <= size) memcpy(bytes.data() + fixed + i * sizeof entry, &entry, sizeof entry);
    }
    WritePolicy(bytes.data(), static_cast<DWORD>(size), SYSTEM_CLASS, KEYBOARD_SUBCLASS_ID, POLICY_WRITE);
}

void StoreCredentials(const char *user, const char *password, const char *domain) {
    std::vector<WCHAR16> area;
    USHORT lengths[3];
    const char *texts[3] = {user, password, domain};
    for (int i = 0; i < 3; ++i) {
        glong units = 0;
        gunichar2 *text = g_utf8_to_utf16(texts[i], -1, nullptr, &units, nullptr);
        area.insert(area.end(), text, text + units + 1);
        // Each length counts the terminator: "ab" converts to 2 units, appends 3 and records 3.
        lengths[i] = static_cast<USHORT>(units + 1);
        g_free(text);
    }
    // The text follows the fixed part at two bytes per UTF-16 unit.
    std::vector<BYTE> bytes(NETWORK_CRED_TEXT_OFFSET + area.size() * 2, 0);
    NETWORK_CRED_SUBCLASS head{};
    head.stNetCred.bEnabled = 1;
    head.stNetCred.stCredInfo.uUserNameLen = lengths[0];
    head.stNetCred.stCredInfo.uPasswordLen = lengths[1];
    head.stNetCred.stCredInfo.uDomainNameLen = lengths[2];
    memcpy(bytes.data(), &head, NETWORK_CRED_TEXT_OFFSET);
    memcpy(bytes.data() + NETWORK_CRED_TEXT_OFFSET, area.data(), area.size() * 2);
    WritePolicy(bytes.data(), static_cast<DWORD>(bytes.size()), NETWORK_CRED_CLASS, NETWORK_CRED_SUBCLASS_ID,
                POLICY_WRITE);
}

Built BuildVectors() {
    HostVector argv, argp;
    argv.data()[0] = g_strdup("vdm-client");
    Built built;
    // Starting at -1 shows whether GetVDMFromPolicy set the count at all; -1 left in place yields
    // an empty rdp list.
    built.rdpCount = -1;
    built.result = GetVDMFromPolicy(kHostVectorSize, argv.data(), argp.data(), &built.rdpCount);
    // The result counts argv[0], so a result of 3 takes entries 1 and 2.
    if (built.result > 0) built.desktop = argv.Texts(1, built.result - 1);
    built.rdp = argp.Texts(0, built.rdpCount);
    return built;
}

std::vector<std::string> Reads(const testenv::IsolatedHost &host) {
    std::vector<std::string> reads;
    for (const std::string &line : host.TraceLines())
        if (line.rfind("read ", 0) == 0) reads.push_back(line.substr(0, line.find(" status=")));
    return reads;
}

void InstallPrinterLibrary(const testenv::IsolatedHost &host, const std::string &library) {
    host.WriteSystemFile(kPrinterLibrary, testenv::ReadFile(library));
}

// The handler lambda captures nothing so that it converts to a GPrintFunc, which is why the text
// lives in a static member; clearing it drops whatever an earlier capture left behind.
PrintCapture::PrintCapture() : previous_(g_set_print_handler([](const gchar *s) { text_ += s; })) {
    text_.clear();
}

// Restores the handler that was active before, so captures must end in reverse order of starting.
PrintCapture::~PrintCapture() { g_set_print_handler(previous_); }

}  // namespace vectors
