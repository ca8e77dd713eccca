// A test bed for NAS jobs: one array with a file system fs1 exported at its root (alias /exp1) and
// shared over CIFS as "docs" on its quota tree qt1, and volumes on NAS source texts.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/HuaweiMetaData.h"
#include "tests/support/SnapJobBed.h"

namespace tavso::test {

inline constexpr const char* kNasSerial = "2102351234ABCD000001";
inline constexpr const char* kCliFirmware = "V300R006C00";
inline constexpr const char* kRestFirmware = "V500R007C10";

inline std::string nfsDevice(const std::string& exportPath, const std::string& host = kNasSerial) {
    return "{type:nfs,lunuuid:" + exportPath + ",targethostname:" + host + ",idatype:nfsagent}";
}

inline std::string uncDevice(const std::string& shareAndFolder, const std::string& server = kNasSerial) {
    return "{type:unc,lunuuid:\\\\" + server + "\\\\" + shareAndFolder + ",idatype:cifsagent}";
}

inline _MetaDataParams recordOf(const FakeVolume& v) {
    _MetaDataParams record;
    EXPECT_TRUE(v.metadata(1));
    EXPECT_TRUE(GetMetaDataParams(nullptr, v.metadata(1).value_or("").c_str(), &record));
    return record;
}

struct NasBed {
    explicit NasBed(const char* firmware, const std::string& settings = "")
        : array(bed.addArray(kNasSerial, firmware)) {
        bed.setSettings(settings);
        fsId = array.model().addFileSystem("fs1", 0);
        EXPECT_TRUE(array.model().createNfsShare(fsId, "/fs1/", "/exp1").ok());
        EXPECT_TRUE(array.model().createCifsShare("docs", "/fs1/qt1", fsId).ok());
    }
    // A volume on the NAS source text, asking for snapshot name job_snap.
    FakeVolume& add(const std::string& device) {
        FakeVolume& v = bed.addVolumeWithDevice(device);
        v.snapName = "job_snap";
        return v;
    }
    std::string uuid(const std::string& path) const {
        const std::string id = std::to_string(fsId);
        return std::string("{ArrayName:") + kNasSerial + ",FileSystem:fs" + id + ",Path:/fs" + id + path +
               "}";
    }

    SnapJobBed bed;
    BedArray& array;
    uint32_t fsId = 0;
};

}  // namespace tavso::test
