/*
 * Drives a storage array's command line to resolve NFS exports and CIFS shares to file systems,
 * take, revert, delete and age-check file-system snapshots, publish a snapshot's file system as a
 * CIFS share, and grant or withdraw NFS client access. Each operation builds a command text, runs
 * it through Run, GetColumnsOfaRow, GetValueByCommand or GetValueListByCommand, and reads the
 * reply's rows or text. m_strLastError is the shared failure channel: it is cleared, saved and
 * restored around follow-up queries so the caller sees the first real failure. LastCommandPassed
 * separates "the array answered but nothing matched" from "no answer", and most lookups treat
 * those two cases differently. Deletions go through RemoveUnlessGone, and only exports carrying
 * the MappingAlias alias are ever deleted by unmapping.
 */
#include "nas/NasCliManager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>

#include "cli/HuaeiParser.h"
#include "cli/HuaweiCliValues.h"
#include "platform/UboUtils.h"

namespace {

// Each tag prefixes log lines and some m_strLastError texts, so a message names the operation it
// came from.
const char kVerifyTag[] = "CHuaweiManagerFS::VerifyArrayAndNFSShare";
const char kCreateSnapTag[] = "CHuaweiManagerFS::CreateSnap";
const char kRevertTag[] = "CHuaweiManagerFS::RevertSnap";
const char kDeleteSnapTag[] = "CHuaweiManagerFS::DeleteSnap";
const char kVerifySnapTag[] = "CHuaweiManagerFS::VerifySnapshot";
const char kCreateCifsTag[] = "CHuaweiManagerFS::CreateCIFSShare";
const char kDeleteCifsTag[] = "CHuaweiManagerFS::DeleteCIFSShare";
const char kMapTag[] = "CHuaweiManagerFS::MapIPs";
const char kCreateNfsTag[] = "CHuaweiManagerFS::CreateNFSShareAndGetProperties";
const char kUnmapTag[] = "CHuaweiManagerFS::UnmapShare";
const char kUninitialized[] = "[ERROR] Uninitialized object";
const char kNoLocalPath[] = "Local path of share is not found";
const char kFsNotFound[] = "FS Not Found";

// Query prefixes. The filter value is appended right after "value=", so callers add it last,
// wrapped in CliValue wherever it comes from outside.
const char kFsById[] = "show file_system general |filterRow column=ID predict=equal_to value=";
const char kNfsByFs[] = "show share nfs |filterRow column=File\\sSystem\\sID predict=equal_to value=";
const char kNfsByPath[] = "show share nfs |filterRow column=Local\\sPath predict=equal_to value=";
const char kNfsByAlias[] = "show share nfs |filterRow column=Alias predict=equal_to value=";
// Has no command in front: callers put "show share cifs " before it, either alone or with a
// file_system_id filter.
const char kCifsByName[] = "|filterRow column=Name predict=equal_to value=";
// Prefix of the alias MappingAlias builds; UnmapShare deletes an export only when its alias equals
// that text.
const char kNfsShareAliasPrefix[] = "TAV_NFSSHARE_";

bool contains(const std::string& text, const char* what) {
    return text.find(what) != std::string::npos;
}

// "1,2": the distinct file systems of the request, in request order.
std::string distinctSourceList(const std::vector<_HM_SnapParams>& snaps) {
    std::vector<unsigned int> seen;
    std::string list;
    for (const auto& snap : snaps) {
        bool known = false;
        // known stays true once a match is seen. For example, sources 3, 5, 3 give the list "3,5".
        for (unsigned int id : seen) {
            known = known || id == snap.sourceId;
        }
        if (!known) {
            seen.push_back(snap.sourceId);
            list += (list.empty() ? "" : ",") + std::to_string(snap.sourceId);
        }
    }
    return list;
}

// The CLI's permission_type a copy of a permission the array shows gets: the backup only reads the
// snapshot, so no copy lets anyone write (a "No Access" stays as it is); empty for an unknown text.
std::string cappedCifsPermissionType(const std::string& text) {
    static const std::map<std::string, std::string> kTypes = {{"All Control", "read_only"},
                                                              {"Read Write", "read_only"},
                                                              {"Read Only", "read_only"},
                                                              {"No Access", "no_access"}};
    auto it = kTypes.find(text);
    // The match is exact and case-sensitive. Any other text, such as "read write", gives empty,
    // and ReadCifsGrants rejects the whole share for that.
    return it == kTypes.end() ? std::string() : it->second;
}

// The CLI reads a backslash as an escape: DOMAIN\user is given as DOMAIN\\user.
std::string doubledBackslashes(const std::string& name) {
    std::string out;
    for (char c : name) {
        out += c;
        if (c == '\\') {
            out += c;
        }
    }
    return out;
}

// Column i of a parsed row, without the blanks the array pads its last column with; empty when the
// row is shorter.
std::string column(const std::vector<std::string>& row, size_t i) {
    std::string value = i < row.size() ? row[i] : std::string();
    HuaeiParser::trimstring(value);
    return value;
}

// "2026-12-11/09:00:00 UTC+08:00", as the array prints a time, in seconds since the epoch.
bool arrayTime(const std::string& text, int64_t& seconds) {
    // The tm is zero-initialised so every field sscanf does not set, such as tm_isdst, is 0 before
    // timegm reads it. All nine fields must convert, or the text is rejected.
    std::tm tm{};
    char sign = '+';
    int hours = 0;
    int minutes = 0;
    if (std::sscanf(text.c_str(), "%d-%d-%d/%d:%d:%d UTC%c%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                    &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &sign, &hours, &minutes) != 9) {
        return false;
    }
    // tm_year counts from 1900 and tm_mon from 0, while the array prints the plain year and a
    // 1-based month.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    // timegm reads the fields as UTC, so subtracting the offset gives true UTC. For example,
    // 09:00:00 UTC+08:00 has offset 28800 and becomes 01:00:00 UTC, while UTC-05:30 adds 19800.
    const int64_t offset = (hours * 3600 + minutes * 60) * (sign == '-' ? -1 : 1);
    seconds = static_cast<int64_t>(timegm(&tm)) - offset;
    return true;
}

// strtoul stops at the first non-digit: an empty or non-numeric column yields 0.
unsigned int decimal(const std::string& text) {
    return static_cast<unsigned int>(std::strtoul(text.c_str(), nullptr, 10));
}

}  // namespace

// Success depends only on RunCommand. The reply text is returned but not judged here; callers
// search it for success or refusal words.
bool CHuaweiManagerFS::Run(const std::string& command, std::string& reply) {
    return RunCommand(command.c_str(), reply);
}

// Discards the reply: only whether the command ran counts.
bool CHuaweiManagerFS::Run(const std::string& command) {
    std::string reply;
    return Run(command, reply);
}

// For example, fsId "7" gives "/TAV_NFSSHARE_7". The same text is used to create, find and
// recognise an export made by mapping.
std::string CHuaweiManagerFS::MappingAlias(const std::string& fsId) {
    return std::string("/") + kNfsShareAliasPrefix + fsId;
}

// Returns the last path component. "/fs1/qt" gives "qt", while "/fs1/", an empty path, or a path
// without a slash gives empty.
std::string CHuaweiManagerFS::QuotaTreeOf(const std::string& localPath) {
    size_t slash = localPath.rfind('/');
    if (localPath.empty() || localPath.back() == '/' || slash == std::string::npos) {
        return std::string();
    }
    return localPath.substr(slash + 1);
}

// Returns true when the path is missing, after setting the error, so callers write "if
// (NoLocalPath(...)) return false".
bool CHuaweiManagerFS::NoLocalPath(const char* tag, const std::string& localPath,
                                   const std::string& command) {
    if (!localPath.empty()) {
        return false;
    }
    m_strLastError = kNoLocalPath;
    MLog(tag, TAVSO::LOG_ERROR, "[ERROR] [%s] %s", command.c_str(), m_strLastError.c_str());
    return true;
}

// Checks run in a fixed order: parameter, initialisation, array serial, then the value's
// characters, all before any query is sent. For NFS and CIFS the file system id is looked up; for
// NDMP the caller's fsId is used as given. Every type ends by fetching the file system's name,
// which also confirms the id exists. quotaName is written only on the NFS path.
bool CHuaweiManagerFS::VerifyArrayAndNFSShare(const char* serial, unsigned int type,
                                              const std::string& pathOrName, unsigned int& fsId,
                                              std::string& fsName, std::string& quotaName) {
    // Cleared so a failure reports only the text set during this call.
    m_strLastError.clear();
    if (!serial) {
        m_strLastError = std::string(kVerifyTag) + "[ERROR] Invalid Params";
        return false;
    }
    if (!m_bInitialized) {
        m_strLastError = std::string(kVerifyTag) + kUninitialized;
        return false;
    }
    if (!CheckArraySerial(kVerifyTag, serial)) {
        return false;
    }
    if (!ValueSafe(kVerifyTag, type == HUAWEI_FS_CIFS ? "share name" : "export path", pathOrName)) {
        return false;
    }
    switch (type) {
        // No share lookup is done here: the fsId passed in is checked only by GetFsName below.
        case HUAWEI_FS_NDMP:
            break;
        case HUAWEI_FS_NFS:
            if (!ResolveNfsExport(pathOrName, fsId, quotaName)) {
                return false;
            }
            break;
        case HUAWEI_FS_CIFS:
            if (!ResolveCifsShare(pathOrName, fsId)) {
                return false;
            }
            break;
        default:
            m_strLastError = "Invalid FS-Type found";
            MLog(kVerifyTag, TAVSO::LOG_ERROR, "[ERROR] Invalid FS-Type found[ %u ]", type);
            return false;
    }
    const std::string id = std::to_string(fsId);
    if (!GetFsName(id, fsName, kVerifyTag, "[ERROR] FS Not found in array for the share[ %s ]", pathOrName)) {
        return false;
    }
    MLog(kVerifyTag, TAVSO::LOG_DETAIL, "[result] [FS-ID - %s] [FS-Name - %s]", id.c_str(), fsName.c_str());
    return true;
}

bool CHuaweiManagerFS::ValueSafe(const char* tag, const char* what, const std::string& value) {
    // An empty problem text means the value can be sent. Otherwise the text names the offending
    // kind, and it is compared literally below.
    const std::string problem = CliValueProblem(value);
    if (problem.empty()) {
        return true;
    }
    // A control character is not written into the text: it would break the log line it goes to.
    const std::string shown = problem == "a double quote" ? " [" + value + "]" : std::string();
    m_strLastError = std::string("[ERROR] The ") + what + shown + " holds " + problem +
                     ", which the array's command line cannot take";
    MLog(tag, TAVSO::LOG_ERROR, "%s", m_strLastError.c_str());
    return false;
}

// Looks the export up first by local path, then by alias with one trailing slash removed. For
// example, "/share1/" is tried as the Local Path "/share1/" and then as the Alias "/share1". The
// alias try happens only when the array answered the first query, so an unanswered query stops
// here. command is left holding the last query sent, for the caller's log.
bool CHuaweiManagerFS::LookUpExport(const char* tag, const std::string& path,
                                    std::vector<std::vector<std::string>>& rows, std::string& command) {
    command = kNfsByPath + CliValue(path);
    if (GetColumnsOfaRow(command.c_str(), rows)) {
        return true;
    }
    if (!LastCommandPassed()) {
        return false;
    }
    std::string trimmed = path;
    if (!trimmed.empty() && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    MLog(tag, TAVSO::LOG_DETAIL,
         "the NFS-share might be mounted by Share-name instead of share-path. so try to get by "
         "share-name (Alias)");
    command = kNfsByAlias + CliValue(trimmed);
    return GetColumnsOfaRow(command.c_str(), rows);
}

// Uses the first matching row: column 1 is the file system id and column 2 is the local path. The
// log on failure shows fsId as it was passed in, since it is not yet set.
bool CHuaweiManagerFS::ResolveNfsExport(const std::string& path, unsigned int& fsId, std::string& quotaName) {
    std::string command;
    std::vector<std::vector<std::string>> rows;
    if (!LookUpExport(kVerifyTag, path, rows, command)) {
        MLog(kVerifyTag, TAVSO::LOG_DETAIL, "[TAV-Share not found] %u", fsId);
        return false;
    }
    const std::vector<std::string>& row = rows.front();
    const std::string fsColumn = column(row, 1);
    const std::string localPath = column(row, 2);
    quotaName.clear();
    if (NoLocalPath(kVerifyTag, localPath, command)) {
        return false;
    }
    quotaName = QuotaTreeOf(localPath);
    if (!quotaName.empty()) {
        MLog(kVerifyTag, TAVSO::LOG_DETAIL, "[Quota name - %s]", quotaName.c_str());
    }
    // An empty file-system column turns into id 0 here; GetFsName later fails unless an id 0
    // exists.
    fsId = decimal(fsColumn);
    return true;
}

// There are three outcomes. It returns false when the array gave no answer or the export lies on
// another file system. It returns true with found false when the array answered but nothing
// matched. It returns true with found true and row filled when the export is on this file system.
// With an export path, the export an earlier mapping created is tried last.
bool CHuaweiManagerFS::FindExport(const char* tag, const std::string& fsId, const std::string& exportPath,
                                  std::vector<std::string>& row, bool& found) {
    std::vector<std::vector<std::string>> rows;
    std::string command = kNfsByFs + fsId;
    if (exportPath.empty()) {
        // An NDMP volume names no export: any export of its file system will do.
        found = GetColumnsOfaRow(command.c_str(), rows);
    } else {
        found = LookUpExport(tag, exportPath, rows, command);
        if (!found && LastCommandPassed()) {
            // The user's export is gone: the one an earlier mapping made serves again.
            command = kNfsByAlias + MappingAlias(fsId);
            found = GetColumnsOfaRow(command.c_str(), rows);
        }
    }
    if (!found) {
        if (LastCommandPassed()) {
            return true;
        }
        MLog(tag, TAVSO::LOG_ERROR, "[ERROR] [%s] %s", command.c_str(), m_strLastError.c_str());
        return false;
    }
    row = rows.front();
    // Both sides are decimal text: a row reading "12" matches fsId "12".
    if (column(row, 1) == fsId) {
        return true;
    }
    // The export the host mounted now lies on another file system: it presents nothing of this one.
    m_strLastError = "[ERROR] The export [" + exportPath + "] lies on file system [" + column(row, 1) +
                     "], not on [" + fsId + "]";
    MLog(tag, TAVSO::LOG_ERROR, "%s", m_strLastError.c_str());
    return false;
}

bool CHuaweiManagerFS::ResolveCifsShare(const std::string& name, unsigned int& fsId) {
    // The share name goes through CliValue; the file-system id is read from the matching row. A
    // failed query and an empty id give the same error.
    const std::string command = "show share cifs " + std::string(kCifsByName) + CliValue(name);
    std::string id;
    if (!GetValueByCommand(command.c_str(), 1, name.c_str(), 2, id, false) || id.empty()) {
        m_strLastError = "File-system Not Found";
        MLog(kVerifyTag, TAVSO::LOG_ERROR, "[ERROR] FS-ID Not found in array for the share[ %s ]",
             name.c_str());
        return false;
    }
    fsId = decimal(id);
    return true;
}

// Logs through m_pfnMgrLog directly, so the caller's format and subject appear in the message.
// Nothing is logged when no logger is set, but the error text is always "FS Not Found".
bool CHuaweiManagerFS::GetFsName(const std::string& fsId, std::string& name, const char* tag,
                                 const char* format, const std::string& subject) {
    const std::string command = kFsById + fsId;
    if (GetValueByCommand(command.c_str(), 0, fsId.c_str(), 1, name, false) && !name.empty()) {
        return true;
    }
    m_strLastError = kFsNotFound;
    if (m_pfnMgrLog) {
        m_pfnMgrLog(tag, m_pMgrLogContext, TAVSO::LOG_ERROR, format, subject.c_str());
    }
    return false;
}

// A single create command covers every distinct file system in snaps. RunSnapBatch then calls
// readId for each entry, which looks up the snapshot by name on that entry's file system and
// stores its id and name. Entries sharing a file system therefore receive the same snapshot id.
bool CHuaweiManagerFS::CreateSnap(const char* name, std::vector<_HM_SnapParams>& snaps) {
    if (!CheckSnapRequest(kCreateSnapTag, name, snaps)) {
        return false;
    }
    SnapBatch batch;
    batch.tag = kCreateSnapTag;
    batch.kind = HUAWEI_SNAP_KIND_FS;
    batch.create = std::string("create fs_snapshot general name=") + name +
                   " file_system_id_list=" + distinctSourceList(snaps);
    // Every file system's snapshot carries the name itself.
    batch.readId = [&](size_t, _HM_SnapParams& snap) {
        const std::string lookup =
            "show fs_snapshot general file_system_id=" + std::to_string(snap.sourceId) +
            "|filterRow column=Snapshot\\sName predict=equal_to value=" + name;
        std::string id;
        if (!GetValueByCommand(lookup.c_str(), 1, name, 0, id, true) || id.empty()) {
            return false;
        }
        snap.snapIdText = id;
        snap.snapName = name;
        return true;
    };
    std::string lookupError;
    if (!RunSnapBatch(batch, snaps, lookupError)) {
        return false;
    }
    MLog(kCreateSnapTag, TAVSO::LOG_DETAIL, "[result] [Succeeded]");
    return true;
}

bool CHuaweiManagerFS::RevertSnap(const char* id) {
    if (!m_bInitialized) {
        m_strLastError = std::string(kRevertTag) + kUninitialized;
        return false;
    }
    // Initialisation is checked before the argument. Both failures set the error without logging.
    if (!id) {
        m_strLastError = std::string(kRevertTag) + "[ERROR] Invalid Parameter";
        return false;
    }
    const std::string command = std::string("change fs_snapshot restore snapshot_id=") + id;
    std::string reply;
    if (!Run(command, reply)) {
        return false;
    }
    // Only a reply containing "successfully." counts. Any other reply becomes the error text. When
    // Run itself fails, the error is whatever RunCommand left.
    if (contains(reply, "successfully.")) {
        return true;
    }
    m_strLastError = reply;
    MLog(kRevertTag, TAVSO::LOG_ERROR, "[ERROR] [%s] %s", command.c_str(), reply.c_str());
    return false;
}

bool CHuaweiManagerFS::DeleteSnap(const char* ids, bool& notFound) {
    notFound = false;
    if (!m_bInitialized) {
        m_strLastError = std::string(kDeleteSnapTag) + kUninitialized;
        return false;
    }
    if (!ids) {
        m_strLastError = std::string(kDeleteSnapTag) + "[ERROR] Invalid Parameter";
        return false;
    }
    // An empty id list sends no command and succeeds.
    if (!*ids) {
        return true;
    }
    const std::string command = std::string("delete fs_snapshot general snapshot_id_list=") + ids;
    std::string reply;
    if (!Run(command, reply)) {
        return false;
    }
    if (contains(reply, "successfully.")) {
        return true;
    }
    // A snapshot that is already gone counts as deleted; notFound tells the caller which case
    // happened.
    if (contains(reply, "does not exist.")) {
        notFound = true;
        return true;
    }
    m_strLastError = reply;
    MLog(kDeleteSnapTag, TAVSO::LOG_ERROR, "[ERROR] [%s] %s", command.c_str(), reply.c_str());
    return false;
}

// Returns false only when the state could not be learned. Otherwise it returns true and exists
// tells whether the array shows the snapshot.
bool CHuaweiManagerFS::VerifySnapshot(const std::string& id, bool& exists) {
    m_strLastError.clear();
    exists = false;
    std::string reply;
    if (!Run("show fs_snapshot general snapshot_id=" + id, reply)) {
        MLog(kVerifySnapTag, TAVSO::LOG_ERROR, "[%s]", m_strLastError.c_str());
        return false;
    }
    // Checked before ReplyHasError, so the array's not-found refusal reads as "absent" rather than
    // as a failure.
    if (contains(reply, "does not exist")) {
        return true;
    }
    // Any other refusal tells nothing of the snapshot.
    if (ReplyHasError(reply, kVerifySnapTag)) {
        return false;
    }
    exists = true;
    return true;
}

// Runs the command, refuses replies the array marks as errors, parses the reply into name/value
// properties and returns the one called name. A missing property fails through FailMissing.
bool CHuaweiManagerFS::ReadProp(const std::string& command, const char* name, std::string& value) {
    std::string reply;
    if (!Run(command, reply) || ReplyHasError(reply, kVerifySnapTag)) {
        return false;
    }
    std::vector<_ObjectProp> props;
    HuaeiParser::ParseObjectProps(reply.c_str(), props);
    if (HuaeiParser::GetObjProp(props, name, value)) {
        return true;
    }
    FailMissing(kVerifySnapTag, (std::string("Unable to find ") + name).c_str(), command.c_str());
    return false;
}

// Both times come from the array, so the host clock plays no part. For example, Timestamp
// 2026-12-11/09:00:00 UTC+08:00 and Time 2026-12-11/10:30:00 UTC+08:00 give 5400. Different
// offsets on the two texts are normalised by arrayTime.
bool CHuaweiManagerFS::SnapshotAge(const std::string& id, int64_t& seconds) {
    std::string made;
    std::string now;
    if (!ReadProp("show fs_snapshot general snapshot_id=" + id, "Timestamp", made) ||
        !ReadProp("show system general", "Time", now)) {
        return false;
    }
    int64_t madeAt = 0;
    int64_t nowAt = 0;
    if (!arrayTime(made, madeAt) || !arrayTime(now, nowAt)) {
        m_strLastError = "[ERROR] Unreadable array times [" + made + "] [" + now + "]";
        return false;
    }
    seconds = nowAt - madeAt;
    return true;
}

// For example, fsId "7" and snapId "42" give "TAV_7_42". The name is deterministic, so later calls
// for the same pair find the same share.
std::string CHuaweiManagerFS::GetCIFSShareName(const std::string& fsId, const std::string& snapId) {
    return "TAV_" + fsId + "_" + snapId;
}

// The flow is: name check, file-system name, the original share's row, its local path and quota
// tree, its permissions, then the new share at the file-system root with copied permissions.
// newName is set first, so it is filled even when the call fails.
bool CHuaweiManagerFS::CreateCIFSShare(const std::string& fsId, const std::string& shareName,
                                       const std::string& snapId, std::string& newName,
                                       std::string& quotaName) {
    newName = GetCIFSShareName(fsId, snapId);
    if (!ValueSafe(kCreateCifsTag, "share name", shareName)) {
        return false;
    }
    std::string fsName;
    if (!GetFsName(fsId, fsName, kCreateCifsTag, "[ERROR] FS Not found in array for the share[ %s ]", fsId)) {
        return false;
    }
    const std::string sharesOfFs = "show share cifs file_system_id=" + fsId + kCifsByName;
    std::string command = sharesOfFs + CliValue(shareName);
    std::vector<std::vector<std::string>> rows;
    // Exactly one row is required: no match, a failed query or several matches on this file system
    // all count as "not found".
    if (!GetColumnsOfaRow(command.c_str(), rows) || rows.size() != 1) {
        MLog(kCreateCifsTag, TAVSO::LOG_DETAIL, "[TAV-Share not found] %s", newName.c_str());
        return false;
    }
    const std::string shareId = column(rows[0], 0);
    const std::string localPath = column(rows[0], 3);
    quotaName.clear();
    if (NoLocalPath(kCreateCifsTag, localPath, command)) {
        return false;
    }
    quotaName = QuotaTreeOf(localPath);
    // Whatever cannot be copied is known before anything is made on the array.
    std::vector<CifsGrant> grants;
    // Read before anything is created, so an unknown permission or unsafe access name stops the
    // call with nothing left on the array.
    if (!ReadCifsGrants(shareId, grants)) {
        return false;
    }
    // The snapshot directory lies below the file-system root only: the share must sit there. One an
    // earlier mapping of this or another volume of the snapshot made serves again.
    std::string reply;
    // The reply decides only whether this call created the share. If a share of that name already
    // exists, the create is refused, created stays false, and the lookup below still finds the
    // existing share.
    Run("create share cifs name=" + newName + " local_path=/" + fsName + "/ file_system_id=" + fsId, reply);
    const bool created = contains(reply, "successfully.");
    command = sharesOfFs + newName;
    // The shared prefix ends in "value=", so the generated name is appended unwrapped as the
    // filter value.
    if (!GetColumnsOfaRow(command.c_str(), rows) || rows.size() != 1 || rows[0].empty()) {
        MLog(kCreateCifsTag, TAVSO::LOG_ERROR, "[ERROR] [%s] %s", command.c_str(), m_strLastError.c_str());
        DiscardCifsShare(created, fsId, snapId);
        return false;
    }
    // Column 0 of the new share's row is its share id, which the permissions are copied onto.
    if (!CopyCifsPermissions(grants, column(rows[0], 0))) {
        DiscardCifsShare(created, fsId, snapId);
        return false;
    }
    return true;
}

bool CHuaweiManagerFS::ReadCifsGrants(const std::string& shareId, std::vector<CifsGrant>& grants) {
    const std::string command = "show share_permission cifs share_id=" + shareId;
    std::vector<std::vector<std::string>> rows;
    if (!GetColumnsOfaRow(command.c_str(), rows)) {
        MLog(kCreateCifsTag, TAVSO::LOG_ERROR, "[ERROR] [%s] %s", command.c_str(), m_strLastError.c_str());
        return false;
    }
    // Taken from the first row: every row is assumed to have the same layout, with access name in
    // column 1 and permission text in column 4.
    const unsigned columns = static_cast<unsigned>(rows[0].size());
    MLog(kCreateCifsTag, TAVSO::LOG_DETAIL, "[Rows - %u] [Columns - %u]", static_cast<unsigned>(rows.size()),
         columns);
    if (columns != 5) {
        MLog(kCreateCifsTag, TAVSO::LOG_ERROR,
             "[ERROR] unexpexcted numbers of column in Share-permission [%u][%s] %s", columns,
             command.c_str(), m_strLastError.c_str());
        return false;
    }
    // Any one bad row fails the whole read. Grants already pushed stay in the vector, but the
    // caller stops on false.
    for (const auto& row : rows) {
        const std::string text = column(row, 4);
        CifsGrant grant{column(row, 1), cappedCifsPermissionType(text)};
        if (grant.type.empty()) {
            MLog(kCreateCifsTag, TAVSO::LOG_ERROR,
                 "[ERROR] unexpexcted permission_type[ShareID %s][Permission - %s]", shareId.c_str(),
                 text.c_str());
            m_strLastError = "Create Share failed";
            return false;
        }
        if (!ValueSafe(kCreateCifsTag, "access name", grant.accessName)) {
            return false;
        }
        grants.push_back(grant);
    }
    return true;
}

bool CHuaweiManagerFS::CopyCifsPermissions(const std::vector<CifsGrant>& grants,
                                           const std::string& toShareId) {
    // The result of each create is ignored. One that is refused, for example because an earlier
    // attempt already made it, is judged by the listing below instead.
    for (const auto& grant : grants) {
        Run("create share_permission cifs access_name=" + CliValue(doubledBackslashes(grant.accessName)) +
            " share_id=" + toShareId + " permission_type=" + grant.type);
    }
    // Every permission must have come across: one missing could be a "No Access" that keeps
    // someone out of the original. A repeat finds those an earlier attempt copied.
    const std::string check = "show share_permission cifs share_id=" + toShareId;
    std::vector<std::string> granted;
    // A failed listing leaves granted empty, so any grant counts as missing. An empty grants list
    // always succeeds.
    GetValueListByCommand(check.c_str(), 1, granted);
    for (const auto& grant : grants) {
        // The listed name is compared with the access name exactly as the array showed it, not
        // with the doubled-backslash form that was sent.
        if (std::find(granted.begin(), granted.end(), grant.accessName) == granted.end()) {
            if (m_strLastError.empty()) {
                m_strLastError = "Create Share failed";
            }
            MLog(kCreateCifsTag, TAVSO::LOG_ERROR, "[ERROR][%s] [Share-ID - %s]", m_strLastError.c_str(),
                 toShareId.c_str());
            return false;
        }
    }
    return true;
}

void CHuaweiManagerFS::DiscardCifsShare(bool created, const std::string& fsId, const std::string& snapId) {
    // A share that copied only some permissions must not outlive the failure: one missing could be
    // a "No Access". One an earlier mapping made may serve another volume: it stays. The failure
    // stays the last error.
    if (!created) {
        return;
    }
    // Saved because DeleteCIFSShare rewrites m_strLastError on both success and failure paths.
    const std::string failure = m_strLastError;
    if (!DeleteCIFSShare(fsId, snapId)) {
        MLog(kCreateCifsTag, TAVSO::LOG_ERROR, "[ERROR] The share [%s] is left on the array: %s",
             GetCIFSShareName(fsId, snapId).c_str(), m_strLastError.c_str());
    }
    m_strLastError = failure;
}

// Looks the share up by its generated name, deletes it by id, and on a refused delete checks again
// by name. A query that ran but matched nothing counts as already deleted; a query with no answer
// fails.
bool CHuaweiManagerFS::DeleteCIFSShare(const std::string& fsId, const std::string& snapId) {
    const std::string name = GetCIFSShareName(fsId, snapId);
    const std::string command = "show share cifs " + std::string(kCifsByName) + name;
    std::string shareId;
    if (!GetValueByCommand(command.c_str(), 1, name.c_str(), 0, shareId, false) || shareId.empty()) {
        // Without an answer the share may well be there.
        if (!LastCommandPassed()) {
            MLog(kDeleteCifsTag, TAVSO::LOG_ERROR, "[ERROR][%s]", m_strLastError.c_str());
            return false;
        }
        MLog(kDeleteCifsTag, TAVSO::LOG_DETAIL, "[TAV-Share not found] %s", name.c_str());
        return true;
    }
    // The array drops a share's permissions with the share: nothing is left to clean up. Someone
    // may have deleted it first: gone is what the caller asked for.
    std::string refusal;
    // Returns true while the share is still listed. RemoveUnlessGone treats "not found, and the
    // query was answered" as gone.
    const auto found = [&] {
        std::string still;
        return GetValueByCommand(command.c_str(), 1, name.c_str(), 0, still, false);
    };
    if (RemoveUnlessGone("delete share cifs share_id=" + shareId, found, refusal)) {
        if (!refusal.empty()) {
            MLog(kDeleteCifsTag, TAVSO::LOG_DETAIL, "[TAV-Share deleted meanwhile] %s", name.c_str());
        }
        return true;
    }
    MLog(kDeleteCifsTag, TAVSO::LOG_ERROR, "[ERROR][%s]", m_strLastError.c_str());
    return false;
}

// Finds the export to use, or creates the mapping export when none is found. It takes fsName from
// the export's local path, reads which clients are already permitted, and has
// AddMissingPermissions add the rest through the three steps. alias receives the export's column
// 5, whether the export was found or created.
bool CHuaweiManagerFS::MapShare(unsigned int fsId, const std::string& exportPath,
                                std::vector<_HuaweiMapIPs>& clients, std::string& fsName,
                                std::string& alias) {
    const std::string id = std::to_string(fsId);
    if (!ValueSafe(kMapTag, "export path", exportPath)) {
        return false;
    }
    std::vector<std::string> row;
    bool found = false;
    if (!FindExport(kMapTag, id, exportPath, row, found)) {
        return false;
    }
    if (!found) {
        MLog(kMapTag, TAVSO::LOG_DETAIL, "NFS Share not found trying to create new one %u", fsId);
        std::vector<std::vector<std::string>> rows;
        // Reached only when the array answered and nothing matched: FindExport returns false for
        // an unanswered query, and the call stops there.
        if (!CreateNFSShareAndGetProperties(id, rows)) {
            MLog(kMapTag, TAVSO::LOG_DETAIL, "[ERROR]Failed to create NFS Share %u", fsId);
            return false;
        }
        row = rows.front();
    }
    const std::string command = "show share nfs";
    const std::string shareId = column(row, 0);
    const std::string localPath = column(row, 2);
    alias = column(row, 5);
    if (NoLocalPath(kMapTag, localPath, command)) {
        return false;
    }
    const size_t last = localPath.rfind('/');
    // localPath is not empty here, so index 0 exists. A single component such as "/fs1" has its
    // last slash at 0 and is rejected. "/fs1/" and "/fs1/qt" both give fsName "fs1".
    if (localPath[0] != '/' || last == 0) {
        m_strLastError = "Local path name of share found invalid";
        MLog(kMapTag, TAVSO::LOG_ERROR, "[ERROR] [%s] %s", localPath.c_str(), m_strLastError.c_str());
        return false;
    }
    fsName = localPath.substr(1, last - 1);
    // Only when the array told which clients it lets in can a permission found later be this
    // mapping's: a refused or unanswered read is asked once more.
    const std::string listing = "show share_permission nfs share_id=" + shareId;
    std::vector<std::string> permitted;
    // known is true when the list was read, or the array answered with no permissions. Only a
    // second failure with no answer leaves it false.
    bool known = GetValueListByCommand(listing.c_str(), 1, permitted) || LastCommandPassed();
    if (!known) {
        permitted.clear();
        known = GetValueListByCommand(listing.c_str(), 1, permitted) || LastCommandPassed();
    }
    // A false result means every client is already permitted; that counts as success with nothing
    // sent.
    if (!MarkClientsToAdd(clients, permitted)) {
        MLog(kMapTag, TAVSO::LOG_DETAIL, "Nothing need to be added. returning");
        return true;
    }
    NfsGrantSteps steps;
    // Each step captures shareId and this by reference, so they are valid only during the
    // AddMissingPermissions call below.
    steps.add = [&](const std::string& address) { return AddNfsPermission(shareId, address); };
    steps.permittedNow = [&](const std::string& address) { return PermittedMeanwhile(shareId, address); };
    steps.mayBeLeft = [&](const std::string& address) {
        MLog(kMapTag, TAVSO::LOG_ERROR, "The permission of [%s] on share [%s] may be left on the array",
             address.c_str(), shareId.c_str());
    };
    return AddMissingPermissions(clients, known, steps);
}

// Returns Added only when the command ran and its reply holds no "Error:". Otherwise it returns
// Refused if the array answered, or Unanswered if not. The reply becomes the error only when
// nothing else was recorded.
NfsAddAnswer CHuaweiManagerFS::AddNfsPermission(const std::string& shareId, const std::string& address) {
    std::string reply;
    if (Run("create share_permission nfs access_name=" + address + " share_id=" + shareId +
                " access_type=read_write sync_enabled=yes all_squash_enabled=no root_squash_enabled=no",
            reply) &&
        reply.find("Error:") == std::string::npos) {
        return NfsAddAnswer::Added;
    }
    // A refusal counts: the client could be recorded as added for a permission it does not own.
    if (m_strLastError.empty()) {
        m_strLastError = reply;
    }
    return LastCommandPassed() ? NfsAddAnswer::Refused : NfsAddAnswer::Unanswered;
}

// Checks whether the address got a permission despite a failed add. When none is found, the add's
// error is put back so the lookup's own error does not replace it. When one is found, the error is
// cleared because the add counts as done.
bool CHuaweiManagerFS::PermittedMeanwhile(const std::string& shareId, const std::string& address) {
    const std::string error = m_strLastError;
    const std::string lookup = "show share_permission nfs share_id=" + shareId +
                               "|filterRow column=Access\\sName predict=equal_to value=" + address;
    std::string permissionId;
    if (!GetValueByCommand(lookup.c_str(), 1, address.c_str(), 0, permissionId, false) ||
        permissionId.empty()) {
        m_strLastError = error;
        return false;
    }
    MLog(kMapTag, TAVSO::LOG_INFO, "[Permission added meanwhile] [%s]", address.c_str());
    m_strLastError.clear();
    return true;
}

// For example, file system 7 named fs1 gets local_path=/fs1/ and alias=/TAV_NFSSHARE_7. A failed
// create leaves rows untouched, and the result then depends only on the create.
bool CHuaweiManagerFS::CreateNFSShareAndGetProperties(const std::string& fsId,
                                                      std::vector<std::vector<std::string>>& rows) {
    std::string fsName;
    if (!GetFsName(fsId, fsName, kCreateNfsTag, "[ERROR] FS Not found in array[ %s ]", fsId)) {
        return false;
    }
    if (!Run("create share nfs local_path=/" + fsName + "/ file_system_id=" + fsId +
             " alias=" + MappingAlias(fsId))) {
        MLog(kCreateNfsTag, TAVSO::LOG_ERROR, "[ERROR][%s]", m_strLastError.c_str());
        return false;
    }
    // The file system may have other exports: the new one is known by its alias.
    return GetColumnsOfaRow((kNfsByAlias + MappingAlias(fsId)).c_str(), rows);
}

// Withdraws each client's permission, carrying on after a failure and keeping the first failure
// text. The export itself is deleted only when its alias is this code's mapping alias and every
// withdrawal succeeded.
bool CHuaweiManagerFS::UnmapShare(unsigned int fsId, const std::string& exportPath,
                                  const std::vector<std::string>& clients) {
    const std::string id = std::to_string(fsId);
    if (!ValueSafe(kUnmapTag, "export path", exportPath)) {
        return false;
    }
    std::vector<std::string> row;
    bool found = false;
    if (!FindExport(kUnmapTag, id, exportPath, row, found)) {
        // Without an answer the permissions may well be there: nothing has been withdrawn.
        return false;
    }
    // An export that cannot be found has nothing left to withdraw, so this counts as success.
    if (!found) {
        MLog(kUnmapTag, TAVSO::LOG_ERROR, "[Share has not been found, it may be deleted] [FS-ID - %s] %s",
             id.c_str(), m_strLastError.c_str());
        return true;
    }
    const std::string shareId = column(row, 0);
    const std::string alias = column(row, 5);
    std::string failure;
    for (const auto& client : clients) {
        if (!RemoveNfsPermission(shareId, client) && failure.empty()) {
            failure =
                m_strLastError.empty() ? "Unable to delete the permission of " + client : m_strLastError;
        }
    }
    const std::string expected = MappingAlias(id);
    // A user's export is never deleted. The call still returns true when every withdrawal
    // succeeded, with the error cleared because failure is empty.
    if (alias != expected || !failure.empty()) {
        if (alias != expected) {
            MLog(kUnmapTag, TAVSO::LOG_INFO, "Not Deleting the share as it is created by User[%s][%s]",
                 alias.c_str(), expected.c_str());
        }
        m_strLastError = failure;
        return failure.empty();
    }
    return DeleteMappingExport(shareId, alias);
}

bool CHuaweiManagerFS::DeleteMappingExport(const std::string& shareId, const std::string& alias) {
    // Another job's permissions on it keep it: they were given on this export.
    const std::string listing = "show share_permission nfs share_id=" + shareId;
    std::vector<std::string> others;
    // When the array answered but listed nothing, others stays empty and deletion proceeds.
    if (!GetValueListByCommand(listing.c_str(), 1, others) && !LastCommandPassed()) {
        MLog(kUnmapTag, TAVSO::LOG_ERROR, "[ERROR] [%s] %s", listing.c_str(), m_strLastError.c_str());
        return false;
    }
    if (!others.empty()) {
        MLog(kUnmapTag, TAVSO::LOG_INFO,
             "Not Deleting the share created by NAS-mapping [%s]: it still lets %u other client(s) in",
             alias.c_str(), static_cast<unsigned>(others.size()));
        m_strLastError.clear();
        return true;
    }
    MLog(kUnmapTag, TAVSO::LOG_INFO, "Deleting the share as it is created by NAS-mapping");
    // Someone may have deleted it first.
    const std::string remove = "delete share nfs share_id=" + shareId;
    const std::string lookup = kNfsByAlias + alias;
    std::string refusal;
    std::vector<std::vector<std::string>> rows;
    // The check looks the export up by alias: the export is gone when that query was answered with
    // no match.
    const bool removed = RemoveUnlessGone(
        remove, [&] { return GetColumnsOfaRow(lookup.c_str(), rows); }, refusal);
    // Logged whenever the delete command itself failed, including when the export turned out to be
    // gone and removed is true.
    if (!refusal.empty()) {
        MLog(kUnmapTag, TAVSO::LOG_ERROR, "[ERROR]unable to delete FNS share [%s] [%s] %s", alias.c_str(),
             remove.c_str(), refusal.c_str());
    }
    return removed;
}

// Finds the client's permission id on the share and deletes it. A missing permission counts as
// withdrawn when the lookup was answered, and as failed when it was not.
bool CHuaweiManagerFS::RemoveNfsPermission(const std::string& shareId, const std::string& client) {
    const std::string lookup = "show share_permission nfs share_id=" + shareId +
                               "|filterRow column=Access\\sName predict=equal_to value=" + client;
    std::string permissionId;
    if (!GetValueByCommand(lookup.c_str(), 1, client.c_str(), 0, permissionId, false) ||
        permissionId.empty()) {
        MLog(kUnmapTag, TAVSO::LOG_ERROR, "[ERROR] [%s] %s", lookup.c_str(), m_strLastError.c_str());
        // None there is withdrawn; no answer is not.
        return LastCommandPassed();
    }
    const std::string remove = "delete share_permission nfs share_permission_id=" + permissionId;
    std::string refusal;
    const auto found = [&] {
        std::string still;
        return GetValueByCommand(lookup.c_str(), 1, client.c_str(), 0, still, false);
    };
    const bool removed = RemoveUnlessGone(remove, found, refusal);
    if (!refusal.empty()) {
        MLog(kUnmapTag, TAVSO::LOG_ERROR, "[ERROR] [%s] %s", remove.c_str(), refusal.c_str());
    }
    return removed;
}

// Runs the delete. If the delete fails, the error is kept as the refusal and found() is asked
// whether the object still exists. Only a found() that reports absent, with its query answered,
// turns the failure into success and clears the error. found() must itself run a command so that
// LastCommandPassed reflects that check. On success, a non-empty refusal tells the caller that
// someone else removed the object first.
bool CHuaweiManagerFS::RemoveUnlessGone(const std::string& command, const std::function<bool()>& found,
                                        std::string& refusal) {
    refusal.clear();
    if (ExecuteCommandGeneral(command.c_str())) {
        return true;
    }
    refusal = m_strLastError.empty() ? "[ERROR] No reply to [" + command + "]" : m_strLastError;
    if (!found() && LastCommandPassed()) {
        m_strLastError.clear();
        return true;
    }
    m_strLastError = refusal;
    return false;
}
