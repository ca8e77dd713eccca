/*
 * Answers the machine's host name and the IPv4 address of each interface, either from the
 * operating system or, when TAVSO_HOST_NAME or TAVSO_HOST_ADDRESSES is set and non-empty, from
 * those variables. Callers reach whichever HostNetwork is installed through hostNetwork(), which
 * reads a process-wide atomic pointer. The pointer starts at a static SystemHostNetwork, and
 * setHostNetwork swaps it, falling back to that instance on null. The pointer owns nothing, so an
 * installed network must outlive its installation.
 */
#include "platform/TavHostNetwork.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace tavso {

namespace {
// Lives for the whole program, so the starting pointer and the null fallback always have a target.
SystemHostNetwork g_systemNetwork;
std::atomic<HostNetwork*> g_network{&g_systemNetwork};
}  // namespace

std::string SystemHostNetwork::hostName() {
    // A simulated mount host names the machine it plays.
    const char* played = std::getenv("TAVSO_HOST_NAME");
    if (played != nullptr && played[0] != '\0') {
        return played;
    }
    char name[4096] = {};
    // Passing one byte less than the zeroed buffer leaves its last byte zero, so the name stays
    // terminated even when gethostname truncates it.
    if (gethostname(name, sizeof name - 1) != 0) {
        return std::string();
    }
    return name;
}

int SystemHostNetwork::interfaceAddresses(std::vector<InterfaceAddress>& interfaces) {
    interfaces.clear();
    // A simulated mount host has the addresses of the machine it plays, one interface each.
    const char* played = std::getenv("TAVSO_HOST_ADDRESSES");
    if (played != nullptr && played[0] != '\0') {
        std::istringstream list(played);
        std::string address;
        for (int n = 0; std::getline(list, address, ',');) {
            if (!address.empty()) {
                interfaces.push_back({"sim" + std::to_string(n++), true, address});
            }
        }
        // The simulated list needs no socket and reports 0.
        return 0;
    }
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        return -1;
    }
    struct if_nameindex* index = if_nameindex();
    // if_nameindex ends its array with an entry whose index is 0. A null result yields no
    // interfaces, and the socket is still closed below.
    for (struct if_nameindex* i = index; i != nullptr && i->if_index != 0; ++i) {
        InterfaceAddress entry;
        entry.interfaceName = i->if_name != nullptr ? i->if_name : "";
        struct ifreq request;
        std::memset(&request, 0, sizeof request);
        // Copying at most IFNAMSIZ-1 bytes into the zeroed request keeps ifr_name terminated.
        std::strncpy(request.ifr_name, entry.interfaceName.c_str(), IFNAMSIZ - 1);
        request.ifr_addr.sa_family = AF_INET;
        // An interface without an IPv4 address fails here and is still listed, with answered false
        // and an empty address.
        if (ioctl(fd, SIOCGIFADDR, &request) == 0) {
            char text[INET_ADDRSTRLEN] = {};
            const auto* in = reinterpret_cast<const sockaddr_in*>(&request.ifr_addr);
            entry.answered = inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr;
            entry.address = text;
        }
        interfaces.push_back(entry);
    }
    if (index != nullptr) {
        if_freenameindex(index);
    }
    close(fd);
    return fd;
}

HostNetwork& hostNetwork() {
    return *g_network.load();
}

HostNetwork* setHostNetwork(HostNetwork* n) {
    // exchange hands back the previous pointer in one atomic step, so a ScopedHostNetwork restores
    // exactly what it displaced.
    return g_network.exchange(n != nullptr ? n : &g_systemNetwork);
}

}  // namespace tavso
