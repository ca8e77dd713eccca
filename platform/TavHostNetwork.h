// The machine's own network identity: its host name and the IPv4 addresses of its interfaces, as
// the operating system tells them. Tests install a fixed machine, so that a job sees the same host
// name and addresses wherever it runs.
#pragma once

#include <string>
#include <vector>

namespace tavso {

// One interface of the system's interface index and what asking it for its IPv4 address gave.
struct InterfaceAddress {
    std::string interfaceName;
    bool answered = false;  // false: the query failed (no IPv4 address, interface gone)
    std::string address;    // dotted form
};

class HostNetwork {
  public:
    virtual ~HostNetwork() = default;
    // The operating system's host name (empty when it cannot be had).
    virtual std::string hostName() = 0;
    // Asks every interface for its IPv4 address through one datagram socket. Returns the socket's
    // descriptor number (closed again by the time this returns), or -1 when no socket could be
    // opened, in which case `interfaces` stays empty.
    virtual int interfaceAddresses(std::vector<InterfaceAddress>& interfaces) = 0;
};

// The operating system's answers; the environment variables TAVSO_HOST_NAME and
// TAVSO_HOST_ADDRESSES (IPv4 addresses separated by ","), when set, name the machine and its
// addresses instead (a simulated mount host plays a machine of its own).
class SystemHostNetwork : public HostNetwork {
  public:
    std::string hostName() override;
    int interfaceAddresses(std::vector<InterfaceAddress>& interfaces) override;
};

// A machine of fixed name and interfaces.
class FixedHostNetwork : public HostNetwork {
  public:
    explicit FixedHostNetwork(std::string name = "mount01", std::vector<InterfaceAddress> interfaces = {})
        : name(std::move(name)), interfaces(std::move(interfaces)) {}
    std::string hostName() override { return name; }
    int interfaceAddresses(std::vector<InterfaceAddress>& out) override {
        out = socketOpens ? interfaces : std::vector<InterfaceAddress>{};
        return socketOpens ? 3 : -1;
    }

    std::string name;
    std::vector<InterfaceAddress> interfaces;
    bool socketOpens = true;
};

// The installed machine (the system's own unless a test installed another).
HostNetwork& hostNetwork();
// Installs `n` (null: back to the system's own); returns the one it replaced.
HostNetwork* setHostNetwork(HostNetwork* n);

// Installs a machine for the lifetime of the guard.
class ScopedHostNetwork {
  public:
    explicit ScopedHostNetwork(HostNetwork& n) : m_previous(setHostNetwork(&n)) {}
    ~ScopedHostNetwork() { setHostNetwork(m_previous); }
    ScopedHostNetwork(const ScopedHostNetwork&) = delete;
    ScopedHostNetwork& operator=(const ScopedHostNetwork&) = delete;

  private:
    HostNetwork* m_previous;
};

}  // namespace tavso
