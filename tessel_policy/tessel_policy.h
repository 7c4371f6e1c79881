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

#endif
