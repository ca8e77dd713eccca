/*
 * Decides which client addresses lack an NFS permission and adds theirs through the transport's
 * steps; MarkClientsToAdd sets `added`, which AddMissingPermissions then uses.
 */
#include "nas/NasNfsGrants.h"

#include <algorithm>

bool MarkClientsToAdd(std::vector<_HuaweiMapIPs>& clients, const std::vector<std::string>& permitted) {
    bool any = false;
    for (auto& client : clients) {
        client.added = std::find(permitted.begin(), permitted.end(), client.ipAddress) == permitted.end();
        any = any || client.added;
    }
    return any;
}

bool AddMissingPermissions(std::vector<_HuaweiMapIPs>& clients, bool known, const NfsGrantSteps& steps) {
    bool failed = false;
    for (auto& client : clients) {
        if (failed) {
            client.added = false;
            continue;
        }
        if (!client.added) {
            continue;
        }
        const NfsAddAnswer answer = steps.add(client.ipAddress);
        if (answer == NfsAddAnswer::Added) {
            continue;
        }
        const bool lost = answer == NfsAddAnswer::Unanswered;
        const bool permitted = steps.permittedNow(client.ipAddress);
        // Example: a lost answer with no earlier read but the address permitted now clears
        // `added`, flags `mayBeLeft`, and the loop goes on.
        client.added = lost && known;
        if (lost && !known && permitted) {
            client.mayBeLeft = true;
            steps.mayBeLeft(client.ipAddress);
        }
        // Only an address left without any permission stops the loop; every later client then
        // loses `added`.
        failed = !permitted;
    }
    return !failed;
}
