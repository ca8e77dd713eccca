// The machine's own IPv4 addresses, which NFS mapping grants access to.
#pragma once

#include <string>
#include <vector>

// Every interface's IPv4 address except 127.0.0.1; false only when no socket could be opened.
bool getLocalIPAddrs(std::vector<std::string>& addresses);
