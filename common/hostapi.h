// Functions that the host's run-time library exports. tessel links against them dynamically
// (the stand-in in host/ or the real host), never against a copy of its own.
#ifndef TESSEL_COMMON_HOSTAPI_H
#define TESSEL_COMMON_HOSTAPI_H

#include <cstdint>
#include <cwchar>

#include "CvPolicyClientData.h"

typedef void *HKEY;
typedef int32_t LONG;

#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u)))

extern "C" {

// Status: 0 = no record; otherwise the flag bit of the source that held it.
DWORD ReadPolicy(LPVOID lpBuffer, DWORD dwSize, DWORD dwClass, DWORD dwSubClass, DWORD dwFlags);
// 0 on success.
DWORD WritePolicy(LPVOID lpBuffer, DWORD dwSize, DWORD dwClass, DWORD dwSubClass, DWORD dwFlags);
DWORD DeletePolicy(DWORD dwClass, DWORD dwSubClass, DWORD dwFlags);

LONG RegOpenKeyEx(HKEY hKey, const wchar_t *lpSubKey, DWORD ulOptions, DWORD samDesired,
                  HKEY *phkResult);
LONG RegQueryValueEx(HKEY hKey, const wchar_t *lpValueName, DWORD *lpReserved, DWORD *lpType,
                     BYTE *lpData, DWORD *lpcbData);
LONG RegCloseKey(HKEY hKey);

// 0 when mac (6 bytes) holds the hardware address of the first network interface.
int GetMacOfTheFirstIf(unsigned char *mac);

// Replaces the strings of a USERINFO with the device's stored credentials, rewritten by the
// credential rule of class 1035 whose subclass is given. Replaced strings are freed (g_free).
int GetUnitsWithCredential(USERINFO *pUserInfo, WORD wScriptSubclass);
}

#endif
