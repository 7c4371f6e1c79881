// The reader of the device's stored network credentials (class 49154, subclass 3), shared by
// the rule dialog, which shows them as its sample, and the host's credential service.
#ifndef TESSEL_COMMON_NETCRED_H
#define TESSEL_COMMON_NETCRED_H

#include <cstddef>

#include "CvPolicyClientData.h"

// One set of credentials in UTF-8; each text is owned by the holder's filler and freed with g_free.
struct NETUI_USERPWDUTF8 {
    char *szUserName;
    char *szPassword;
    char *szDomain;
    DWORD dwFlags;
};

// Fills `out` (cleared first) from the record in `record`, of which `size` bytes were read. The
// record's length fields place the three strings; whatever they say, nothing past `size` is
// read: a string that starts beyond it is empty, one that runs into the end is cut there. A
// string whose units do not convert is null.
void ReadNetworkCredentials(const BYTE *record, size_t size, NETUI_USERPWDUTF8 *out);

// Reads the record from the store into a zeroed page and fills `out`. False when the store
// holds none (the three texts are then empty).
bool LoadNetworkCredentials(NETUI_USERPWDUTF8 *out);

void FreeNetworkCredentials(NETUI_USERPWDUTF8 *credentials);

#endif
