// The device strings a mapped file-system snapshot is handed to the host with: each leads to the
// snapshot's directory (".snapshot/<name>") below the share or file system it is presented through.
#pragma once

#include <string>

// {idatype:<agent>,vendor:Huawei,type:nfs,lunuuid:<export>.snapshot/<snapshot>[/<quota>],
// targethostname:<host>}; the export as the source device has it (escaped slashes), made to begin
// and end with an escaped slash.
std::string NfsSnapDevice(const std::string& agentType, const std::string& exportPath,
                          const std::string& snapName, const std::string& quotaName,
                          const std::string& hostName);
// {type:native_huawei,path:/fs<ID>/.snapshot/<snapshot>[/<folder>],targethostname:<host>,
// exportpath:<export>/.snapshot/<snapshot>,fspath:/fs<ID>/.snapshot/<snapshot>}
std::string NativeSnapDevice(unsigned int fsId, const std::string& snapName, const std::string& folder,
                             const std::string& hostName, const std::string& exportName);
// {idatype:<agent>,vendor:Huawei,type:unc,lunuuid:\\UNC-NT_<server>\\<share>\\.snapshot\\<snapshot>
// [\\<quota path>][\\<folder>],targethostname:<server>} (pairs of backslashes as shown).
std::string CifsSnapDevice(const std::string& agentType, const std::string& server, const std::string& share,
                           const std::string& snapName, const std::string& quotaPath,
                           const std::string& folder);
