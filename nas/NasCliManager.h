// File systems over the array's CLI: which file system an NFS export or CIFS share lies on, its
// snapshots (create, delete, restore, check), and the NFS permissions and CIFS shares through which
// a snapshot is presented to a mount host.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/HuaweiManagerSnapBatch.h"
#include "common/HuaweiMetaData.h"
#include "common/HuaweiSnapParams.h"
#include "nas/NasNfsGrants.h"

class CHuaweiManagerFS : public CHuaweiManagerSnapBatch {
  public:
    bool VerifyArrayAndNFSShare(const char* serial, unsigned int type, const std::string& pathOrName,
                                unsigned int& fsId, std::string& fsName, std::string& quotaName);
    bool CreateSnap(const char* name, std::vector<_HM_SnapParams>& snaps);
    bool RevertSnap(const char* id);
    bool DeleteSnap(const char* ids, bool& notFound);
    bool VerifySnapshot(const std::string& id, bool& exists);
    // How long ago the array made the snapshot, on the array's own clock.
    bool SnapshotAge(const std::string& id, int64_t& seconds);

    static std::string GetCIFSShareName(const std::string& fsId, const std::string& snapId);
    // A new share on the file-system root with the permissions of the share `shareName`, none above
    // read-only ("No Access" copied as it is); a copy that fails half-way takes the new share away.
    bool CreateCIFSShare(const std::string& fsId, const std::string& shareName, const std::string& snapId,
                         std::string& newName, std::string& quotaName);
    bool DeleteCIFSShare(const std::string& fsId, const std::string& snapId);

    // Gives every client a read-write permission on the export the host mounted (`exportPath`, by
    // its path or alias; empty for an NDMP volume: any export of the file system), else on the one
    // an earlier mapping made, else on a new one; clients already permitted are left as they are
    // and keep `added` false.
    bool MapShare(unsigned int fsId, const std::string& exportPath, std::vector<_HuaweiMapIPs>& clients,
                  std::string& fsName, std::string& alias);
    bool CreateNFSShareAndGetProperties(const std::string& fsId, std::vector<std::vector<std::string>>& rows);
    // Takes the clients' permissions off the export mapping used, and that export too when mapping
    // made it and no one else's permission is left on it; false when one of them may still be there.
    bool UnmapShare(unsigned int fsId, const std::string& exportPath,
                    const std::vector<std::string>& clients);

    // The alias of an export made by mapping: tells it apart from one a user made.
    static std::string MappingAlias(const std::string& fsId);
    // The quota tree a share's local path names: the text after its last "/", none on a root path.
    static std::string QuotaTreeOf(const std::string& localPath);

  private:
    // One permission to copy onto a snapshot's share.
    struct CifsGrant {
        std::string accessName;
        std::string type;  // the permission_type the copy gets
    };

    // False, with the last error naming the value and its problem, when the value cannot go into a
    // command line.
    bool ValueSafe(const char* tag, const char* what, const std::string& value);
    // The export rows of an export path, or else of the alias the path names; false when none.
    bool LookUpExport(const char* tag, const std::string& path, std::vector<std::vector<std::string>>& rows,
                      std::string& command);
    // The export mapping works on (see MapShare); `found` false when there is none. False when the
    // array gave no answer, or the export the host mounted lies on another file system.
    bool FindExport(const char* tag, const std::string& fsId, const std::string& exportPath,
                    std::vector<std::string>& row, bool& found);
    bool DeleteMappingExport(const std::string& shareId, const std::string& alias);
    // The permissions of the share, as their copies; false (nothing made yet) when one cannot be
    // copied.
    bool ReadCifsGrants(const std::string& shareId, std::vector<CifsGrant>& grants);
    bool CopyCifsPermissions(const std::vector<CifsGrant>& grants, const std::string& toShareId);
    // Deletes the snapshot's share after a failed copy when this copy `created` it; the failure
    // stays the last error.
    void DiscardCifsShare(bool created, const std::string& fsId, const std::string& snapId);
    // Deletes the client's NFS permission on the share; true once it is gone or was never there.
    bool RemoveNfsPermission(const std::string& shareId, const std::string& client);
    // Runs a removal. A refused one still counts when a look-up the array answers no longer finds
    // the object (`found` false): someone removed it first. `refusal` gets the array's answer to a
    // removal that did not pass (never empty then); it stays the last error unless the object is
    // gone.
    bool RemoveUnlessGone(const std::string& command, const std::function<bool()>& found,
                          std::string& refusal);
    bool ResolveNfsExport(const std::string& path, unsigned int& fsId, std::string& quotaName);
    bool ResolveCifsShare(const std::string& name, unsigned int& fsId);
    bool GetFsName(const std::string& fsId, std::string& name, const char* tag, const char* format,
                   const std::string& subject);
    // A read-write permission for the address; a refusal leaves the array's answer as the last error.
    NfsAddAnswer AddNfsPermission(const std::string& shareId, const std::string& address);
    // After an add that did not pass: whether the address has a permission now; false keeps the
    // add's failure as the last error.
    bool PermittedMeanwhile(const std::string& shareId, const std::string& address);
    // Runs the command; on failure its error text is the last error.
    bool Run(const std::string& command, std::string& reply);
    bool Run(const std::string& command);
    bool NoLocalPath(const char* tag, const std::string& localPath, const std::string& command);
    // The property of the command's reply; false (the last error says why) without it.
    bool ReadProp(const std::string& command, const char* name, std::string& value);
};
