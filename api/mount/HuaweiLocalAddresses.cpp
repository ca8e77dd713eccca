#include "api/mount/HuaweiLocalAddresses.h"

#include "common/HuaweiLog.h"
#include "platform/TavHostNetwork.h"

bool getLocalIPAddrs(std::vector<std::string>& addresses) {
    static const char tag[] = "TAVSnapEngineNetapp::getLocalIPAddrs";
    // Cleared first, so a failure leaves the list empty.
    addresses.clear();
    std::vector<tavso::InterfaceAddress> interfaces;
    const int socketNumber = tavso::hostNetwork().interfaceAddresses(interfaces);
    if (socketNumber < 0) {
        g_HuaweiLog.Print(tag, -1, "Failed to create socket");
        return false;
    }
    g_HuaweiLog.Print(tag, 3, "Successfully created socket[%d]", socketNumber);
    for (const tavso::InterfaceAddress& i : interfaces) {
        if (!i.answered) {
            g_HuaweiLog.Print(
                tag, -1,
                "Failed to query addresses configured on interface[%s]. Continue with other interfaces ..",
                i.interfaceName.substr(0, 16).c_str());
            continue;
        }
        // Only this exact text is skipped.
        if (i.address == "127.0.0.1") {
            continue;
        }
        g_HuaweiLog.Print(tag, 1, "\nIP Address: [%s]", i.address.c_str());
        addresses.push_back(i.address);
    }
    return true;
}
