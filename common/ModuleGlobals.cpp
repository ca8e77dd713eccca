// The module log and the connection critical section. Built before every other global of the
// plug-in (other files' globals log through them at load), and so gone after them at unload.
#include "common/HuaweiLog.h"

__attribute__((init_priority(101))) TavDebugLog g_HuaweiLog;
__attribute__((init_priority(101))) TavCriticalSection g_HuaweiCS;
