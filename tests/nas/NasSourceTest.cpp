// The NAS source-device texts and the two path parsers, on the path shapes hosts send.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nas/NasSource.h"

namespace {

// Every output starts as "x", so the expectations show what ParseUNCPath writes even when it
// fails. For example, "\\srv\\" fails yet sets server to "srv" and share to empty, while a single
// leading backslash empties all three. The "UNC-NT_" prefix is dropped from the server name, and
// the folder keeps its doubled backslashes.
TEST(NasSource, UncPaths) {
    struct Case {
        std::string unc;
        bool ok;
        std::string server;
        std::string share;
        std::string folder;
    };
    const std::vector<Case> cases = {
        {R"(\\srv\\share1)", true, "srv", "share1", ""},
        {R"(\\UNC-NT_srv\\share1\\dir\\sub)", true, "srv", "share1", R"(dir\\sub)"},
        {R"(\\10.1.2.3\\docs\\)", true, "10.1.2.3", "docs", ""},
        {R"(\\srv)", false, "", "", ""},
        {R"(\\srv\\)", false, "srv", "", ""},
        {R"(\\\\share1)", false, "", "share1", ""},
        {R"(\srv\\share1)", false, "", "", ""},
        {"", false, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unc);
        std::string server = "x", share = "x", folder = "x";
        EXPECT_EQ(ParseUNCPath(c.unc, server, share, folder), c.ok);
        EXPECT_EQ(server, c.server);
        EXPECT_EQ(share, c.share);
        EXPECT_EQ(folder, c.folder);
    }
}

// fsId starts at 99 and folder at "keep". Each success overwrites both, and "/fsabc" succeeds with
// fsId 0. Each failure leaves both untouched. A trailing slash gives an empty folder.
TEST(NasSource, NasPaths) {
    struct Case {
        std::string path;
        bool ok;
        unsigned fsId;
        std::string folder;
    };
    const std::vector<Case> cases = {
        {"/fs23/", true, 23, ""}, {"/fs23", true, 23, ""},    {"/fs23/a/b", true, 23, "a/b"},
        {"/fsabc", true, 0, ""},  {"/fs", false, 99, "keep"}, {"/vol23", false, 99, "keep"},
        {"", false, 99, "keep"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        unsigned fsId = 99;
        std::string folder = "keep";
        EXPECT_EQ(ParseNASPath(c.path, fsId, folder), c.ok);
        EXPECT_EQ(fsId, c.fsId);
        EXPECT_EQ(folder, c.folder);
    }
}

// ReadNasSource gives typeCode 1 for nfs, 2 for unc and 3 for native_huawei; an iscsi device gives
// 0 with no error. A bad path returns an error but still sets the type code and, for native, the
// host name.
TEST(NasSource, SourceDevicesAndTheSnapshotUuidTheyLeadTo) {
    struct Case {
        std::string device;
        NasSourceError error;
        unsigned code;
        std::string host;
        std::string share;
        unsigned fsId;
        std::string uuid;  // for file system 7 unless the device names its own
    };
    const std::vector<Case> cases = {
        {R"({type:nfs,lunuuid:\/export\/fs1\/,targethostname:nas-a,idatype:x})", NasSourceError::None, 1,
         "nas-a", "/export/fs1", 0, "{ArrayName:SN1,FileSystem:fs7,Path:/fs7}"},
        {R"({type:nfs,lunuuid:\/fs1\/,targethostname:nas-a})", NasSourceError::None, 1, "nas-a", "/fs1/", 0,
         "{ArrayName:SN1,FileSystem:fs7,Path:/fs7}"},
        {R"({type:unc,lunuuid:\\UNC-NT_srv\\share1\\dir\\sub})", NasSourceError::None, 2, "srv", "share1", 0,
         "{ArrayName:SN1,FileSystem:fs7,Path:/fs7/dir/sub}"},
        {R"({type:native_huawei,path:\/fs23\/,targethostname:nas-b})", NasSourceError::None, 3, "nas-b", "",
         23, "{ArrayName:SN1,FileSystem:fs23,Path:/fs23}"},
        {R"({type:native_huawei,path:\/fs23\/a\/b,targethostname:nas-b})", NasSourceError::None, 3, "nas-b",
         "", 23, "{ArrayName:SN1,FileSystem:fs23,Path:/fs23/a/b}"},
        {R"({type:native_huawei,path:\/vol\/,targethostname:nas-b})", NasSourceError::NasPath, 3, "nas-b", "",
         0, ""},
        {R"({type:unc,lunuuid:\\srv})", NasSourceError::UncPath, 2, "", "", 0, ""},
        {R"({type:iscsi,lunuuid:600})", NasSourceError::None, 0, "", "", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        NasSource source;
        ASSERT_EQ(ReadNasSource(c.device, source), c.error);
        EXPECT_EQ(source.typeCode, c.code);
        EXPECT_EQ(source.hostName, c.host);
        EXPECT_EQ(source.shareOrPath, c.share);
        EXPECT_EQ(source.fsId, c.fsId);
        // A zero fsId is replaced by 7. A UNC folder such as dir\\sub shows up in the uuid as
        // /dir/sub.
        if (!c.uuid.empty()) {
            EXPECT_EQ(NasSnapUuid("SN1", source.fsId ? source.fsId : 7, source.folder), c.uuid);
        }
    }
}

}  // namespace
