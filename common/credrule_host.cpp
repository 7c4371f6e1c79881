// Kept apart from the engine so that only programs that run the rule against the real host
// functions link them.
#include "credrule.h"

RuleDevice HostRuleDevice() {
    return RuleDevice{&GetMacOfTheFirstIf, &RegOpenKeyEx, &RegQueryValueEx, &RegCloseKey};
}
