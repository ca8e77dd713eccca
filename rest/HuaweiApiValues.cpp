// The value-set constants the REST operations compare and pass.
#include "rest/HuaweiApiValues.h"

namespace HuaweiApiValue {
using namespace HuaweiApi;
// Allocation types are kept as the string codes the array uses: thin is "1" and thick "0".
const AllocType ALLOC_TYPE_THIN("1");
const AllocType ALLOC_TYPE_THICK("0");
// A copy of the thick value, so the default compares equal to ALLOC_TYPE_THICK. The thick value is
// defined above, so it is initialised first.
const AllocType ALLOC_TYPE_DEFAULT(ALLOC_TYPE_THICK);
// Running statuses as the array reports them; the clone dialogue treats RUNNING_STATUS_ONLINE as a
// LUN being online.
const RunningStatus RUNNING_STATUS_UNKNOWN("0");
const RunningStatus RUNNING_STATUS_NORM("1");
const RunningStatus RUNNING_STATUS_SYNC("23");
const RunningStatus RUNNING_STATUS_SPLIT("26");
const RunningStatus RUNNING_STATUS_ONLINE("27");
const RunningStatus RUNNING_STATUS_TO_BE_RECOVERED("33");
const RunningStatus RUNNING_STATUS_INTERRUPTED("34");
const RunningStatus RUNNING_STATUS_QUEUING("37");
const RunningStatus RUNNING_STATUS_REVERSE_SYNC("42");
// The clone secondary statuses are built from the running statuses above, which are initialised
// first within this file, so each one shares its code.
const CloneSecondaryLunRunningStatus CLONE_SEC_LUN_RUNNING_STATUS_UNKNOWN(RUNNING_STATUS_UNKNOWN);
const CloneSecondaryLunRunningStatus CLONE_SEC_LUN_RUNNING_STATUS_NORM(RUNNING_STATUS_NORM);
const CloneSecondaryLunRunningStatus CLONE_SEC_LUN_RUNNING_STATUS_SYNC(RUNNING_STATUS_SYNC);
const CloneSecondaryLunRunningStatus CLONE_SEC_LUN_RUNNING_STATUS_SPLIT(RUNNING_STATUS_SPLIT);
const CloneSecondaryLunRunningStatus CLONE_SEC_LUN_RUNNING_STATUS_TO_BE_RECOVERED(
    RUNNING_STATUS_TO_BE_RECOVERED);
const CloneSecondaryLunRunningStatus CLONE_SEC_LUN_RUNNING_STATUS_INTERRUPTED(RUNNING_STATUS_INTERRUPTED);
const CloneSecondaryLunRunningStatus CLONE_SEC_LUN_RUNNING_STATUS_QUEUING(RUNNING_STATUS_QUEUING);
const CloneSecondaryLunRunningStatus CLONE_SEC_LUN_RUNNING_STATUS_REVERSE_SYNC(RUNNING_STATUS_REVERSE_SYNC);
// The first-sync and resume-policy values are passed when a clone secondary is added to a pair.
const FirstSyncValue FIRST_SYNC_YES("1");
const FirstSyncValue FIRST_SYNC_NO("0");
const ResumePolicyValue RESUME_POLICY_AUTOMATIC("1");
const ResumePolicyValue RESUME_POLICY_MANUAL("2");
// Copy speeds hold numbers, not strings; the clone dialogue builds one from the job's speed
// parameter.
const CopySpeedValue COPY_SPEED_LOW(1);
const CopySpeedValue COPY_SPEED_MEDIUM(2);
const CopySpeedValue COPY_SPEED_HIGH(3);
const CopySpeedValue COPY_SPEED_HIGHEST(4);
// Object type codes by which the array tells hosts, groups, LUNs, snapshots and mapping views
// apart.
const ObjectTypeValue OBJECT_TYPE_HOST("21");
const ObjectTypeValue OBJECT_TYPE_HOSTGROUP("14");
const ObjectTypeValue OBJECT_TYPE_LUN("11");
const ObjectTypeValue OBJECT_TYPE_SNAPSHOT_LUN("27");
const ObjectTypeValue OBJECT_TYPE_LUN_GROUP("256");
const ObjectTypeValue OBJECT_TYPE_MAPPINGVIEW("245");
}  // namespace HuaweiApiValue
