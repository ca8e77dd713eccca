/*
 * Decides whether an array is driven over REST or over its CLI, and reads the access details the
 * host keeps for arrays and vStores. isRESTAPIEnabled takes those details through
 * getArrayInfoByName and chooses REST for a vStore and on any failure. Otherwise it opens a CLI
 * session only to read the firmware version, which firmwareWantsCli then judges.
 * getArrayInfoByName asks the host for a credentials text, logs it masked through printArrayInfo
 * and MaskArrayInfo, and parses four keys out of it. getArrayNameUsingLunID and vStoreArraySerial
 * build on it, each opening and closing its own REST session within the call.
 */
#include "api/array/HuaweiRestSelection.h"

#include <cstdlib>
#include <vector>

#include "cli/HuaweiManagerCliBase.h"
#include "common/HuaweiKeyValue.h"
#include "common/HuaweiLog.h"
#include "common/HuaweiOperationCodes.h"
#include "common/HuaweiSettings.h"
#include "rest/TavManageHuawei.h"

namespace {

// Firmware whose REST interface is not good enough for snapshots.
const char* const kCliFirmware[] = {"V200R002C00", "V200R002C10", "V300R006C00"};

// Capacity of the buffer handed to the host for the credentials text; it is also passed as a
// short, so it must stay below 32768.
const size_t kCredentialsSize = 4096;

// Splits at every comma without trimming or dropping anything: "a,,b" gives "a", "", "b", and ""
// gives one empty piece. A space next to a comma therefore stays part of the version and that
// entry never matches.
std::vector<std::string> splitExact(const std::string& text) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        // With no comma left, npos as the length takes the rest of the text.
        pieces.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) {
            return pieces;
        }
        start = comma + 1;
    }
}

}  // namespace

bool firmwareWantsCli(const std::string& version, uint64_t jobId) {
    static const char tag[] = "isRESTAPIEnabled";
    bool cli = false;
    for (const char* v : kCliFirmware) {
        // Comparisons are exact and case-sensitive; the loop keeps going after a match, and the ||
        // keeps the result true.
        cli = cli || version == v;
    }
    std::string extra;
    // Without the setting, only the built-in list decides; with it, the setting is logged even
    // when the version already matched above.
    if (GetRegString(nullptr, "sUseCLIForHuaweiFirmWareVersions", &extra)) {
        g_HuaweiLog.PrintJob(jobId, tag, 3,
                             "Found additional setting [sUseCLIForHuaweiFirmWareVersions] to use CLI for the "
                             "firmware version(s) [%s]",
                             extra.c_str());
        for (const std::string& v : splitExact(extra)) {
            cli = cli || version == v;
        }
    }
    return cli;
}

bool isRESTAPIEnabled(TAVSO::SnapInfo* volume, const std::string& arrayId, _HuaweiCliParams& parameters,
                      TAVSO::TAVOSUtil* osUtil) {
    static const char tag[] = "isRESTAPIEnabled";
    // Without osUtil the job id is 0, and getArrayInfoByName then rejects the input, so REST is
    // chosen.
    const uint64_t jobId = osUtil ? osUtil->getJobId() : 0;
    // An empty arrayId skips the look-up, and the choice rests on the caller's parameters alone.
    if (!arrayId.empty()) {
        _ArrayInfo info;
        info.arrayName = arrayId;
        CUboError e = getArrayInfoByName(jobId, volume, osUtil, info);
        // Details without a host name count as a failure, just as an error does.
        if (e.IsError() || info.hostName.empty()) {
            g_HuaweiLog.PrintJob(jobId, tag, 7, "[ERROR] Failed to get Huawei array parameters");
            return true;
        }
        // Flags are decimal and an empty or non-numeric text reads as 0, which is no vStore: "9"
        // gives 9 & 8 = 8, a vStore, while "4" gives 0.
        if (std::strtoul(info.flags.c_str(), nullptr, 10) & HUAWEI_VSTORE_FLAG) {
            g_HuaweiLog.PrintJob(jobId, tag, 7,
                                 "The vStore array does not support CLI. Hence using REST API for all snap "
                                 "operations");
            return true;
        }
        // Parameters the caller already filled are kept as they are; only an empty record takes
        // the host's details, and only then is ignoreFirmwareCheck set.
        if (parameters.arrayId.empty()) {
            parameters.arrayId = arrayId;
            parameters.userName = info.userName;
            parameters.password = info.password;
            parameters.hostName = info.hostName;
            parameters.ignoreFirmwareCheck = true;
        }
    }
    // Without all three of these no CLI login can be tried, so REST is chosen.
    if (parameters.arrayId.empty() || parameters.userName.empty() || parameters.password.empty()) {
        return true;
    }
    g_HuaweiLog.PrintJob(jobId, tag, 7,
                         "The array does not belong to a vStore. Hence use CLI to validate if the firmware "
                         "version supports CLI or REST API");
    CHuaweiManagerCliBase cli;
    // A CLI that cannot be reached selects REST rather than failing the call.
    if (!cli.Init(&g_HuaweiCS, parameters, Log, volume)) {
        g_HuaweiLog.PrintJob(jobId, tag, 7, "HUAWEI-RESULT [ERROR] Failed to connect to array [%s]",
                             cli.GetLastErrorString());
        return true;
    }
    const std::string version = cli.GetFirmwareVersion();
    g_HuaweiLog.PrintJob(jobId, tag, 3, "Firmware Version [%s]", version.c_str());
    const bool useCli = firmwareWantsCli(version, jobId);
    if (useCli) {
        g_HuaweiLog.PrintJob(
            jobId, tag, 0,
            "The current firmware version does not support REST API. Hence using CLI for snap "
            "operations.");
    }
    cli.Uninitialize();
    // Inverted because true means REST.
    return !useCli;
}

CUboError getArrayInfoByName(const uint64_t& jobId, TAVSO::SnapInfo* volume, TAVSO::TAVOSUtil* osUtil,
                             _ArrayInfo& info) {
    static const char tag[] = "getArrayInfoByName";
    // Checked before any host call so that a null osUtil is never dereferenced.
    if (info.arrayName.empty() || !osUtil) {
        g_HuaweiLog.PrintJob(jobId, tag, -1, "Invalid input parameters. Array name:[%s]",
                             info.arrayName.empty() ? "EMPTY" : info.arrayName.c_str());
        return CUboError(-1, "[ERROR] Invalid input parameters");
    }
    std::string buffer(kCredentialsSize, '\0');
    // The capacity goes in through length; the end of the text is found from its first NUL below,
    // not from what the host writes back to length.
    short length = static_cast<short>(kCredentialsSize);
    if (osUtil->getArrayLoginCredentials(info.arrayName.c_str(), &buffer[0], &length) != 0) {
        Log(tag, volume, TAVSO::LOG_ERROR, "[ERROR]Unable to get the login credentials");
        setError(volume, ErrorCode::kArrayInfo, "Unable to get the array login credentials");
        return CUboError(-1, "[ERROR] Unable to fetch the details for array [" + info.arrayName + "]");
    }
    // The host may answer fewer bytes than the buffer: the text ends at its first NUL.
    buffer.resize(buffer.find('\0') == std::string::npos ? buffer.size() : buffer.find('\0'));
    // Logged before parsing, so the text shows up even when a key is missing.
    printArrayInfo(buffer);
    const std::pair<const char*, std::string*> keys[] = {{"hostName", &info.hostName},
                                                         {"hostUserName", &info.userName},
                                                         {"hostPassword", &info.password},
                                                         {"hostFlags", &info.flags}};
    // All four keys are required. The first one missing stops the parse, leaving the fields before
    // it filled and the ones after it unchanged.
    for (const auto& [key, field] : keys) {
        if (!parseJsonString(volume, buffer, key, *field)) {
            return CUboError(-1, "[ERROR] Unable to parse the array details");
        }
    }
    return CUboError();
}

// Only the first "hostPassword:" is masked, character by character, so the length is kept:
// "hostPassword:abc,engineName:x" becomes "hostPassword:***,engineName:x".
std::string MaskArrayInfo(const std::string& text) {
    static const std::string passwordKey = "hostPassword:";
    std::string copy = text;
    const size_t key = copy.find(passwordKey);
    if (key == std::string::npos) {
        return copy;
    }
    const size_t start = key + passwordKey.size();
    // Without an engine item after it nothing marks where the password ends: mask the rest.
    size_t end = copy.find(",engineName:", start);
    if (end == std::string::npos) {
        end = copy.size();
    }
    // An embedded NUL also ends the mask.
    for (size_t i = start; i < end && copy[i] != '\0'; ++i) {
        copy[i] = '*';
    }
    return copy;
}

CUboError printArrayInfo(const std::string& text) {
    g_HuaweiLog.Print("printArrayInfo", 3, "***** Array Info [%s] *******", MaskArrayInfo(text).c_str());
    return CUboError();
}

// The LUN is looked up by its decimal id within the session's vStore id. The session is closed
// before the status is checked, so it closes on both paths, and the outputs stay unchanged on
// failure.
CUboError getVStoreInfoUsingLunID(const uint64_t& jobId, _ArrayInfo& info, unsigned lunId,
                                  std::string& vstoreId, std::string& vstoreName) {
    TavManageHuawei rest(jobId);
    if (!rest.createSession(info.userName, info.password, info.hostName)) {
        return CUboError(-1, "Failed to connect to array");
    }
    _HuaweiLUNInfo lun;
    const std::string id = std::to_string(lunId);
    HuaweiApi::ResultStatus status = rest.getLUNInfo(lun, id, rest.getvStoreId());
    rest.closeSession();
    if (status.IsError()) {
        return CUboError(-1, "Unable to get the Vstore information for the lun with ID [" + id + "]");
    }
    vstoreId = lun.vstoreId;
    vstoreName = lun.vstoreName;
    return CUboError();
}

CUboError getArrayNameUsingLunID(const uint64_t& jobId, TAVSO::SnapInfo* volume, TAVSO::TAVOSUtil* osUtil,
                                 const std::string& arrayName, unsigned lunId, std::string& name) {
    static const char tag[] = "getArrayNameUsingLunID";
    _ArrayInfo info;
    info.arrayName = arrayName;
    CUboError e = getArrayInfoByName(jobId, volume, osUtil, info);
    if (e.IsError()) {
        return e;
    }
    std::string vstoreId, vstoreName;
    e = getVStoreInfoUsingLunID(jobId, info, lunId, vstoreId, vstoreName);
    if (e.IsError()) {
        return e;
    }
    // Only when both the id and the name came back is the LUN treated as a vStore's.
    if (!vstoreId.empty() && !vstoreName.empty()) {
        _ArrayInfo vstore;
        vstore.arrayName = vstoreName;
        // The vStore's details are read only to confirm that the host keeps them; if it does not,
        // the whole call fails instead of falling back to arrayName.
        e = getArrayInfoByName(jobId, volume, osUtil, vstore);
        if (e.IsError()) {
            return e;
        }
        name = vstoreName;
        g_HuaweiLog.PrintJob(jobId, tag, 3, "LUN [%d] belongs to the Vstore [%s]", static_cast<int>(lunId),
                             vstoreName.c_str());
    } else {
        name = arrayName;
        g_HuaweiLog.PrintJob(jobId, tag, 3, "LUN [%d] belongs to the Array [%s]", static_cast<int>(lunId),
                             arrayName.c_str());
    }
    return CUboError();
}

std::string vStoreArraySerial(const uint64_t& jobId, TAVSO::TAVOSUtil* osUtil, const std::string& name) {
    static const char tag[] = "vStoreArraySerial";
    _ArrayInfo info;
    info.arrayName = name;
    // No volume: a name without details is no vStore, not a failure of the volume.
    if (getArrayInfoByName(jobId, nullptr, osUtil, info).IsError() ||
        !(std::strtoul(info.flags.c_str(), nullptr, 10) & HUAWEI_VSTORE_FLAG)) {
        return {};
    }
    // The session uses the vStore's own credentials and host name.
    TavManageHuawei client(jobId);
    if (!client.createSession(info.userName, info.password, info.hostName)) {
        g_HuaweiLog.PrintJob(jobId, tag, -1, "[ERROR] Unable to connect to vStore [%s] at [%s]", name.c_str(),
                             info.hostName.c_str());
        return {};
    }
    _HuaweiSystemInformation system;
    const HuaweiApi::ResultStatus s = client.getSystemInformation(system);
    // Closed before the status is checked, so the session ends on both paths.
    client.closeSession();
    if (s.IsError()) {
        g_HuaweiLog.PrintJob(jobId, tag, -1, "[ERROR] Unable to read the array of vStore [%s]: %s",
                             name.c_str(), s.AsString().c_str());
        return {};
    }
    g_HuaweiLog.PrintJob(jobId, tag, 3, "vStore [%s] lives on array [%s]", name.c_str(),
                         system.serialNumber.c_str());
    return system.serialNumber;
}
