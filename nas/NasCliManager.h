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

    static std::string GetCIFSShareName(const std::string& fsId, const std::string& snapId);
    bool CreateCIFSShare(const std::string& fsId, const std::string& shareName, const std::string& snapId,
                         std::string& newName, std::string& quotaName);
    bool DeleteCIFSShare(const std::string& fsId, const std::string& snapId);

    // Gives every client a read-write permission on the file system's export (made when there is
    // none); clients already permitted are left as they are and keep `added` false.
    bool MapShare(unsigned int fsId, std::vector<_HuaweiMapIPs>& clients, std::string& fsName,
                  std::string& alias);
    bool CreateNFSShareAndGetProperties(const std::string& fsId, std::vector<std::vector<std::string>>& rows);
    // Takes the clients' permissions back, and the export too when mapping made it; false when one
    // of them may still be there.
    bool UnmapShare(unsigned int fsId, const std::vector<std::string>& clients);

    // The alias of an export made by mapping: tells it apart from one a user made.
    static std::string MappingAlias(const std::string& fsId);
    // The quota tree a share's local path names: the text after its last "/", none on a root path.
    static std::string QuotaTreeOf(const std::string& localPath);

  private:
    // Deletes the client's NFS permission on the share; true once it is gone or was never there.
    bool RemoveNfsPermission(const std::string& shareId, const std::string& client);
    // Runs a removal. A refused one still counts when a look-up the array answers no longer finds
    // the object (`found` false): someone removed it first. `refusal` gets the array's answer to a
    // removal that did not pass (never empty then); it stays the last error unless the object is
    // gone.
    bool RemoveUnlessGone(const std::string& command, const std::function<bool()>& found,
                          std::string& refusal);
    bool CheckArraySerial(const char* serial);
    bool ResolveNfsExport(const std::string& path, unsigned int& fsId, std::string& quotaName);
    bool ResolveCifsShare(const std::string& name, unsigned int& fsId);
    bool GetFsName(const std::string& fsId, std::string& name, const char* tag, const char* format,
                   const std::string& subject);
    // A read-write permission for the address; a refusal leaves the array's answer as the last error.
    NfsAddAnswer AddNfsPermission(const std::string& shareId, const std::string& address);
    // After an add that did not pass: whether the address has a permission now; false keeps the
    // add's failure as the last error.
    bool PermittedMeanwhile(const std::string& shareId, const std::string& address);
    bool CopyCifsPermissions(const std::string& fromShareId, const std::string& toShareId);
    // Runs the command; on failure its error text is the last error.
    bool Run(const std::string& command, std::string& reply);
    bool Run(const std::string& command);
    bool NoLocalPath(const char* tag, const std::string& localPath, const std::string& command);
};
