// The permissions NFS mapping gives this machine's addresses on an export, whichever way the array
// is reached: which addresses lack one, the adds, and whose a permission is after an add that did
// not pass. Unmapping takes back exactly the addresses marked `added`.
#pragma once

#include <functional>
#include <string>
#include <vector>

// One client address for NFS mapping.
struct _HuaweiMapIPs {
    bool added = false;      // set when mapping gave this address its permission
    bool mayBeLeft = false;  // a lost add may have given it one nobody can tell from an earlier one
    std::string ipAddress;
};

// How the array answered one permission add.
enum class NfsAddAnswer { Added, Refused, Unanswered };

// The transport's part of the grants.
struct NfsGrantSteps {
    // Adds a read-write permission for the address.
    std::function<NfsAddAnswer(const std::string& address)> add;
    // After an add that did not pass: whether the address has a permission now.
    std::function<bool(const std::string& address)> permittedNow;
    // Says that the address's permission may be left on the array.
    std::function<void(const std::string& address)> mayBeLeft;
};

// Marks `added` the clients that `permitted` (the access names the export lets in) lacks; true when
// there is any.
bool MarkClientsToAdd(std::vector<_HuaweiMapIPs>& clients, const std::vector<std::string>& permitted);

// Adds a permission for every client marked `added`, in order; after one that cannot be given, the
// clients behind it get none. An add that did not pass is settled by who holds the permission now:
// - the address has none: the add failed;
// - its answer was lost and the export's permissions were read before (`known`): the permission is
//   this mapping's to take back (still `added`);
// - its answer was lost and no read told what was there before: it may be someone else's, so it is
//   not taken back but named through `mayBeLeft` (and `mayBeLeft` set);
// - it was refused: the permission someone else added meanwhile is theirs.
// False when a client could not be given a permission.
bool AddMissingPermissions(std::vector<_HuaweiMapIPs>& clients, bool known, const NfsGrantSteps& steps);
