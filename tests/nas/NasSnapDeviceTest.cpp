// The device strings a mapped file-system snapshot reaches the host with: each must lead to the
// snapshot's directory with the host's own escaping kept.
#include <gtest/gtest.h>

#include <string>

#include "nas/NasSnapDevice.h"

namespace {

TEST(NasSnapDevice, NfsExportMadeToBeginAndEndWithAnEscapedSlash) {
    struct Case {
        std::string exportPath;
        std::string quota;
        std::string lunuuid;
    } cases[] = {
        {R"(\/fs1\/)", "", R"(\/fs1\/.snapshot/SN1)"},
        {R"(fs1)", "", R"(\/fs1\/.snapshot/SN1)"},
        {R"(\/exp1)", "qt1", R"(\/exp1\/.snapshot/SN1/qt1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exportPath);
        EXPECT_EQ("{idatype:nfsagent,vendor:Huawei,type:nfs,lunuuid:" + c.lunuuid + ",targethostname:nas1}",
                  NfsSnapDevice("nfsagent", c.exportPath, "SN1", c.quota, "nas1"));
    }
}

TEST(NasSnapDevice, CifsShareOnTheFileSystemRoot) {
    EXPECT_EQ(
        R"({idatype:cifsagent,vendor:Huawei,type:unc,lunuuid:\\UNC-NT_srv\\TAV_23_51\\.snapshot\\SN1\\dir,)"
        R"(targethostname:srv})",
        CifsSnapDevice("cifsagent", "srv", "TAV_23_51", "SN1", "", "dir"));
    // A share on a quota tree below the root: the tree's path between the snapshot and the folder.
    EXPECT_EQ(
        R"({idatype:a,vendor:Huawei,type:unc,lunuuid:\\UNC-NT_srv\\TAV_23_51\\.snapshot\\SN1\\qt\\x\\d\\e,)"
        R"(targethostname:srv})",
        CifsSnapDevice("a", "srv", "TAV_23_51", "SN1", "qt/x", R"(d\\e)"));
}

TEST(NasSnapDevice, NdmpFileSystemWithItsExportAndFolder) {
    EXPECT_EQ(
        "{type:native_huawei,path:/fs23/.snapshot/SN1/a/b,targethostname:nas1,"
        "exportpath:/exp1/.snapshot/SN1,fspath:/fs23/.snapshot/SN1}",
        NativeSnapDevice(23, "SN1/", "a/b", "nas1", "/exp1"));
    EXPECT_EQ(
        "{type:native_huawei,path:/fs23/.snapshot/SN1,targethostname:nas1,"
        "exportpath:/exp1/.snapshot/SN1,fspath:/fs23/.snapshot/SN1}",
        NativeSnapDevice(23, "SN1", "", "nas1", "/exp1"));
}

}  // namespace
