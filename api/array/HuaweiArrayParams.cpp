/*
 * Builds the access record a job uses for one array. The host is first asked to select the
 * requested array's login record, which comes back as JSON text giving the array id, host, user,
 * password and engine. Then the snapshot name is read, and then the tuning settings. Each setting
 * is looked up first in the settings store and then in the host's configuration, with a default
 * where both give nothing or zero. A failing step logs, mostly sets an array-info error on the
 * volume, and returns false; fields after that step keep whatever they held.
 */
#include "api/array/HuaweiArrayParams.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "common/HuaweiKeyValue.h"
#include "common/HuaweiLog.h"
#include "common/HuaweiOperationCodes.h"
#include "common/HuaweiSettings.h"

namespace {

const char* const kTag = "Huawei-initArrayParams";

// An integer setting: the settings store first, then the host; 0 when neither has it.
int ReadConfigInt(TAVSO::SnapInfo* volume, const char* regKey, const char* hostKey, int fallback = 0) {
    int value = fallback;
    // A failed store read may have touched value, so it is reset first; the host lookup then
    // starts from the fallback rather than from whatever the failed read left behind.
    if (!GetRegInt(nullptr, regKey, &value)) {
        value = fallback;
        volume->getConfigInt(hostKey, &value);
    }
    return value;
}

std::string ReadConfigString(TAVSO::SnapInfo* volume, const char* regKey, const char* hostKey) {
    std::string value;
    if (GetRegString(nullptr, regKey, &value)) {
        return value;
    }
    char buffer[1024] = {};
    // The length offered is one less than the buffer, and the last byte is zeroed after the call,
    // so the text is terminated even if the host filled every byte it was offered.
    int length = 1023;
    volume->getConfigString(hostKey, buffer, &length);
    buffer[sizeof buffer - 1] = '\0';
    return std::string(buffer, strnlen(buffer, sizeof buffer - 1));
}

bool HasBlank(const std::string& text) {
    // Only the space character counts; tabs and other whitespace pass.
    return text.find(' ') != std::string::npos;
}

// A "DOMAIN\\user" login arrives with the backslash doubled; only the second one goes.
void DropSecondBackslash(std::string& userName) {
    // Removes the second backslash wherever it sits, next to the first or not. A name with one
    // backslash is untouched, and one with three keeps two.
    size_t first = userName.find('\\');
    if (first == std::string::npos) {
        return;
    }
    size_t second = userName.find('\\', first + 1);
    if (second != std::string::npos) {
        userName.erase(second, 1);
    }
}

bool ReadCredentials(TAVSO::SnapInfo* volume, const std::string& requested, _HuaweiCliParams& p,
                     short& engineId, bool firstUse) {
    // Asks the host to select the requested array's record before it is read back below; a
    // non-zero result stops here.
    if (volume->setLoginCredentials(requested.c_str()) != 0) {
        Log(kTag, volume, TAVSO::LOG_ERROR, "[ERROR]Unable to set the login credentials");
        setError(volume, ErrorCode::kArrayInfo, "Unable to set the array login credentials");
        return false;
    }
    std::vector<char> buffer(4096, '\0');
    short length = 4096;
    if (volume->getLoginCredentials(buffer.data(), &length) != 0) {
        Log(kTag, volume, TAVSO::LOG_ERROR, "%s: Failed to get array info for array id [%s]",
            "initAndGetArrayParams", requested.c_str());
        setError(volume, ErrorCode::kArrayInfo, "Failed to get array info");
        return false;
    }
    // The text ends at the first NUL or at 4096 bytes, whichever comes first.
    std::string text(buffer.data(), strnlen(buffer.data(), buffer.size()));
    if (!parseJsonString(volume, text, "arrayId", p.arrayId)) {
        return false;
    }
    // In first-use mode, a record naming another array is accepted, and p.arrayId keeps the
    // record's value rather than the requested one.
    if (!firstUse && p.arrayId != requested) {
        Log(kTag, volume, TAVSO::LOG_ERROR, "%s: [ERROR]array info returns wrong array-id [%s]",
            "initAndGetArrayParams", p.arrayId.c_str());
        setError(volume, ErrorCode::kArrayInfo, "Failed to get array info");
        return false;
    }
    std::string engine;
    // Any missing field stops the read, and the fields parsed before it stay filled in p.
    if (!parseJsonString(volume, text, "hostName", p.hostName) ||
        !parseJsonString(volume, text, "hostUserName", p.userName) ||
        !parseJsonString(volume, text, "hostPassword", p.password) ||
        !parseJsonString(volume, text, "engineId", engine)) {
        return false;
    }
    // atoi gives 0 for a non-numeric engine, and the value is then narrowed to short.
    engineId = static_cast<short>(std::atoi(engine.c_str()));
    DropSecondBackslash(p.userName);
    return true;
}

// The CLI time-out setting in seconds, 0 for the default of 30 minutes. A negative setting counts
// as 0 and one whose milliseconds would not fit the field as the largest that does, since
// seconds x 1000 would otherwise wrap round to an arbitrary budget.
unsigned ReadCliTimeoutMs(TAVSO::SnapInfo* volume) {
    // 4294967295 / 1000 = 4294967 seconds, the largest count whose milliseconds fit in 32 bits.
    constexpr int64_t kMaxSecs = std::numeric_limits<uint32_t>::max() / 1000;
    const int configured = ReadConfigInt(volume, "HW_CLI_TIMEOUT_SECS", "SMCONFIG_NAME_CLI_TIMEOUT_SECS");
    const int64_t secs = std::clamp<int64_t>(configured, 0, kMaxSecs);
    // Examples: 0 or -5 gives 1800000 ms; 60 gives 60000 ms; 5000000 is clamped to 4294967 s,
    // giving 4294967000 ms.
    const unsigned ms = secs == 0 ? 1800000u : static_cast<unsigned>(secs * 1000);
    // Only a clamped value is logged; 0 is in range, so the default it selects goes unreported.
    if (secs != configured) {
        Log(kTag, volume, TAVSO::LOG_INFO,
            "CLI time-out setting [%d seconds] is out of range; using [%u M.seconds]", configured, ms);
    }
    return ms;
}

bool ReadConfiguration(TAVSO::SnapInfo* volume, _HuaweiCliParams& p) {
    p.cliTimeoutMs = ReadCliTimeoutMs(volume);
    int v = ReadConfigInt(volume, "HW_JOB_TIMEOUT_SECS", "SMCONFIG_NAME_JOB_TIMEOUT_SECS");
    // 0, which is also what an absent setting gives, means 2592000 seconds, that is 30 days.
    p.jobTimeoutSecs = v == 0 ? 2592000u : static_cast<unsigned>(v);
    v = ReadConfigInt(volume, "HW_JOB_SPEED", "SMCONFIG_NAME_JOB_SPEED");
    // A speed outside 1 to 4 falls back to 2.
    p.jobSpeed = (v < 1 || v > 4) ? 2u : static_cast<unsigned>(v);

    p.storagePool = ReadConfigString(volume, "HW_STORAGE_DEVICE_GROUP", "SMCONFIG_NAME_STORAGE_DEVICE_GROUP");
    // A pool name containing a space is rejected and the read stops, so the fields set after this
    // point keep their old values.
    if (HasBlank(p.storagePool)) {
        Log(kTag, volume, TAVSO::LOG_ERROR, "[ERROR]Invalid Storage-pool name has been configured [%s]",
            p.storagePool.c_str());
        setError(volume, ErrorCode::kArrayInfo, "Invalid Storage-pool name has been configured ");
        return false;
    }
    p.failoverHostName = ReadConfigString(volume, "SMCONFIG_NAME_FAILOVER_CONTROLER_IP",
                                          "SMCONFIG_NAME_FAILOVER_CONTROLER_IP");
    // Only exactly 1 turns this on.
    p.useDevicesOnlyFromGroup = ReadConfigInt(volume, "HW_USE_DEVICES_ONLY_FROM_THIS_GROUP",
                                              "SMCONFIG_NAME_USE_DEVICES_ONLY_FROM_THIS_GROUP") == 1;
    p.provisioning = ReadConfigInt(volume, "HW_PROVISIONING", "SMCONFIG_NAME_PROVISIONING");
    // A full clone is chosen when the incremental setting is 0, so an absent setting also gives
    // full clones.
    p.fullClone =
        ReadConfigInt(volume, "HW_USE_INCREMENTAL_CLONE", "SMCONFIG_NAME_USE_INCREMENTAL_CLONE") == 0;
    p.thinAllocationPercent =
        ReadConfigInt(volume, "HW_THIN_ALLOCATION_PERCENT", "SMCONFIG_NAME_THIN_ALLOCATION_PERCENT");
    v = ReadConfigInt(volume, "HW_CLONE_RETAIN_COUNT", "SMCONFIG_NAME_CLONE_RETAIN_COUNT");
    // 0 gives the default retain count of 3.
    p.cloneRetainCount = v == 0 ? 3u : static_cast<unsigned>(v);
    p.preferIscsi = ReadConfigInt(volume, "HW_PREFER_ISCSI", "SMCONFIG_NAME_PREFER_ISCSI") != 0;

    p.mappingPort = ReadConfigString(volume, "HW_USE_ONLY_THIS_PORT", "SMCONFIG_NAME_USE_ONLY_THIS_PORT");
    if (HasBlank(p.mappingPort)) {
        Log(kTag, volume, TAVSO::LOG_ERROR, "[ERROR]Invalid Initiator id has been configured [%s]",
            p.mappingPort.c_str());
        setError(volume, ErrorCode::kArrayInfo, "Invalid Initiator id has been configured");
        return false;
    }
    p.ignoreFirmwareCheck = true;
    p.mappingView.clear();
    p.mappingView = ReadConfigString(volume, "SMCONFIG_NAME_USE_ONLY_THIS_MAPPING_VIEW",
                                     "SMCONFIG_NAME_USE_ONLY_THIS_MAPPING_VIEW");
    if (HasBlank(p.mappingView)) {
        Log(kTag, volume, TAVSO::LOG_ERROR, "[ERROR]Invalid Mapping-view name has been configured [%s]",
            p.mappingView.c_str());
        setError(volume, ErrorCode::kArrayInfo, "Invalid Mapping-view name has been configured");
        return false;
    }
    p.parallel = true;
    // The fallback of 1 keeps parallel operations on when neither source has the setting; only an
    // explicit 0 turns them off.
    v = ReadConfigInt(volume, "HW_ENABLE_PARALLEL_SNAP_OPERATIONS",
                      "SMCONFIG_NAME_ENABLE_PARALLEL_SNAP_OPERATIONS", 1);
    if (v == 0) {
        Log(kTag, volume, TAVSO::LOG_DETAIL,
            "found Array Config Huawei Disabled PARALLEL Snap operation - %d", v);
        p.parallel = false;
    }
    return true;
}

}  // namespace

bool initAndGetArrayParams(TAVSO::SnapInfo* volume, std::string arrayId, _HuaweiCliParams& parameters,
                           short& engineId, bool firstUse) {
    if (!volume) {
        return false;
    }
    // Credentials come first, so a failed record read skips the snapshot name and every setting.
    if (!ReadCredentials(volume, arrayId, parameters, engineId, firstUse)) {
        return false;
    }
    char name[1024] = {};
    short length = 1024;
    // The result is not checked; the zeroed buffer and the forced final NUL leave the name empty
    // or at most 1023 characters long.
    volume->getSnapName(name, &length);
    name[sizeof name - 1] = '\0';
    parameters.snapName.assign(name, strnlen(name, sizeof name - 1));
    return ReadConfiguration(volume, parameters);
}

void DumpCliParams(TAVSO::SnapInfo* volume, _HuaweiCliParams& p) {
    // 0 means use-source, 1 means Thin, and any other value means Thick.
    const char* provisioning = p.provisioning == 0 ? "use-source" : (p.provisioning == 1 ? "Thin" : "Thick");
    // The user name and password appear only as their lengths, in the pair after the fail-over
    // host.
    Log("DumpCliParams", volume, TAVSO::LOG_INFO,
        "[ Array-id - %s ]  [Host - %s] [failover - %s] [%u - %u] [Snap-name - %s] [CliTimeout %u M.seconds] "
        "[Job timeout %u seconds] [Job-speed - %u] [Full-Clone - %s] [Use-device group- %s] [Device-Group - "
        "%s] [provision method - %s] [Alloc - %u%%] [Clone-retain count - %u] [prefer iSCSI -%s] [Mapping "
        "port - %s] [Mapping view - %s]",
        p.arrayId.c_str(), p.hostName.c_str(), p.failoverHostName.c_str(),
        static_cast<unsigned>(p.userName.size()), static_cast<unsigned>(p.password.size()),
        p.snapName.c_str(), p.cliTimeoutMs, p.jobTimeoutSecs, p.jobSpeed, p.fullClone ? "Yes" : "No",
        p.useDevicesOnlyFromGroup ? "Yes" : "NO", p.storagePool.c_str(), provisioning,
        static_cast<unsigned>(p.thinAllocationPercent), p.cloneRetainCount, p.preferIscsi ? "Yes" : "No",
        p.mappingPort.c_str(), p.mappingView.c_str());
}
