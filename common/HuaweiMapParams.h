// A mount host's initiator and a request to present one LUN to that host: what the map, unmap and
// revert operations hand to the CLI and REST presenting paths.
#pragma once

#include <cstdint>
#include <string>

struct _MapHostHBA {
    std::string port;  // FC port WWN or iSCSI name (IQN, EUI or NAA form)
    bool isIscsi = false;
};

struct _MapParams {
    uint32_t lunId = 0;       // the LUN to present: snapshot, snapshot copy or clone LUN
    std::string lunName;      // checked against the array; names the LUN group built for it
    std::string mappingView;  // configured view to use; empty: build host, groups and view
    _MapHostHBA hba;          // FC ports arrive normalised
    std::string hostName;     // the host's name on the array; the presenting path may shorten it
    bool isSnapshot = false;  // snapshot engine (snapshot or copy), else a clone LUN
    bool isVMware = false;
};
