// The exports of the policy library, with the linkage the host expects.
#ifndef TESSEL_POLICY_TESSEL_POLICY_H
#define TESSEL_POLICY_TESSEL_POLICY_H

#include <glib.h>

#include "CvPolicyClientData.h"

#define TESSEL_EXPORT __attribute__((visibility("default")))

extern "C" {
TESSEL_EXPORT int ApplyPolicy(DWORD dwClass, LPVOID lpSubClass);
TESSEL_EXPORT int ApplyUserOnlyPolicy(DWORD dwClass, LPVOID lpSubClass);
}

TESSEL_EXPORT int SaveGlobalDataToReg(LPVOID lpVoid, DWORD dwFlag);
TESSEL_EXPORT void SaveCMDLinefrompolicy(gpointer pCMD);
TESSEL_EXPORT void SaveCMDLine2script(char *line);
TESSEL_EXPORT void SavePersistLine2script(int value);

// Exported data that nothing in the library reads or writes.
extern TESSEL_EXPORT RDP_GLOBAL_SUBCLASS stGlobalSettings;
extern TESSEL_EXPORT LPVOID g_lpVoid;

// --- argument vectors for the desktop client and the RDP client ---------------------------

// One row of the keyboard language table. The fixed fields come first, so their offsets are
// the same on the 32-bit host and on 64-bit machines; only the two pointers differ in width.
struct G_LANGTYPE {
    char gszLanguageName[32];
    char gszDriverName[32];
    DWORD guAnsiCP;
    DWORD guOEMCP;
    DWORD guLCID;
    DWORD guLanguageID;
    DWORD guSelected;
    char gszPrefix[4];
    const char *rdpstring;
    const char *icastring;
};
static_assert(offsetof(G_LANGTYPE, gszDriverName) == 32);
static_assert(offsetof(G_LANGTYPE, guAnsiCP) == 64);
static_assert(offsetof(G_LANGTYPE, guOEMCP) == 68);
static_assert(offsetof(G_LANGTYPE, guLCID) == 72);
static_assert(offsetof(G_LANGTYPE, guLanguageID) == 76);
static_assert(offsetof(G_LANGTYPE, guSelected) == 80);
static_assert(offsetof(G_LANGTYPE, gszPrefix) == 84);
static_assert(offsetof(G_LANGTYPE, rdpstring) == 88);
static_assert(offsetof(G_LANGTYPE, icastring) == 88 + sizeof(void *));
static_assert(sizeof(G_LANGTYPE) == 88 + 2 * sizeof(void *));

constexpr int SUPPORTED_LANG_COUNT = 36;

extern "C" {
TESSEL_EXPORT int GetVDMFromPolicy(int argc, char **argv, char **argp, int *pargpc);
TESSEL_EXPORT int made_argv_vdmdesktop(LPVOID lpData, LPVOID lpDataRDP, WORD wScriptSubclass,
                                       char **argv);
TESSEL_EXPORT int GetPrinters2rdpfromCapExvdm(char **argv);
TESSEL_EXPORT int made_argv_rdp(LPVOID lpDataRDP, char **argv);
TESSEL_EXPORT BOOL Getlayout4policyvdm(char *stLayout);

extern TESSEL_EXPORT const G_LANGTYPE stSupportedLangEx[SUPPORTED_LANG_COUNT];
// The two record buffers of one GetVDMFromPolicy call; null between calls.
extern TESSEL_EXPORT LPVOID g_lpPolicy;
extern TESSEL_EXPORT LPVOID g_lpPolicyRDP;
}

#endif
