// What the clone-engine suites share: arrays on the clone engine in a snapshot job's test bed, a
// view of their LUNs and clone pairs, and one face for the CLI and REST clone managers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cli/HuaweiManager.h"
#include "common/HuaweiLog.h"
#include "rest/HuaweiRestManager.h"
#include "tests/support/SnapJobBed.h"

namespace tavso::test {

constexpr const char* kCloneSerial = "2102351234ABCD000001";
constexpr const char* kCliFirmware = "V300R006C00";
constexpr const char* kRestFirmware = "V500R007C10";
constexpr int kCloneEngine = 40;

struct Transport {
    const char* name;
    const char* firmware;
    bool rest;
};
inline const Transport kTransports[] = {{"CLI", kCliFirmware, false}, {"REST", kRestFirmware, true}};

// An array on the clone engine; `settings` are lines of [~Dravel].
inline BedArray& addCloneArray(SnapJobBed& bed, const Transport& t, const std::string& settings = "",
                               const std::string& serial = kCloneSerial) {
    BedArray& a = bed.addArray(serial, t.firmware);
    bed.setVolumeCredentials(serial, a, kArrayUser, kArrayPassword, kCloneEngine);
    bed.setSettings(settings);
    return a;
}

// The ID of the array's LUN of that name (0: none).
inline uint32_t lunNamed(BedArray& a, const std::string& name) {
    for (const auto& [id, l] : a.model().copy().luns) {
        if (l.name == name) {
            return id;
        }
    }
    return 0;
}

// The array's LUN names in ID order.
inline std::vector<std::string> lunNames(BedArray& a) {
    std::vector<std::string> out;
    for (const auto& [id, l] : a.model().copy().luns) {
        out.push_back(l.name);
    }
    return out;
}

inline std::vector<std::string> sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The array's clone pairs as "<pair> of <primary>:" followed by " <secondary> (<running>)" each,
// sorted (parallel workers make pairs in any order).
inline std::vector<std::string> clonePairs(BedArray& a) {
    const tavso::sim::ArrayState s = a.model().copy();
    std::vector<std::string> out;
    for (const auto& [id, c] : s.clones) {
        std::string line = c.name + " of " + s.luns.at(c.primaryLunId).name + ":";
        for (const auto& sec : c.secondaries) {
            line += " " + s.luns.at(sec.lunId).name + " (" + sec.running + ")";
        }
        out.push_back(line);
    }
    return sorted(out);
}

// The metadata text a clone volume carries.
inline std::string cloneMetadata(uint32_t lun, uint32_t clone, const std::string& lunName,
                                 const std::string& cloneName, bool fullClone,
                                 const std::string& serial = kCloneSerial) {
    return "3*" + serial + "*" + std::to_string(lun) + "*" + std::to_string(clone) + "*" +
           std::to_string(kCloneEngine) + "*" + (fullClone ? "0" : "1") + "*" + lunName + "*" + cloneName +
           "*0***";
}

// The parameters a clone manager of the array is given.
inline _HuaweiCliParams cloneParams(const BedArray& a, bool fullClone, unsigned retainCount = 3) {
    _HuaweiCliParams p;
    p.hostName = a.address;
    p.userName = kArrayUser;
    p.password = kArrayPassword;
    p.arrayId = a.serial;
    p.ignoreFirmwareCheck = true;
    p.fullClone = fullClone;
    p.cloneRetainCount = retainCount;
    return p;
}

// The CLI or the REST clone manager of an array, behind one face.
class AnyCloneManager {
  public:
    AnyCloneManager(bool rest, const _HuaweiCliParams& p, FakeOsUtil& os) {
        if (rest) {
            m_rest = std::make_unique<CHuaweiRestManager>(&os, &g_HuaweiCS, p, Log, nullptr);
            EXPECT_FALSE(m_rest->Init().IsError());
        } else {
            EXPECT_TRUE(m_cli.Init(&g_HuaweiCS, p, Log, nullptr)) << m_cli.GetLastErrorString();
        }
    }
    bool create(uint32_t source, const std::string& name, unsigned& id) {
        id = 0;
        if (m_rest) {
            return keep(m_rest->CreateClone(id, source, name));
        }
        return keep(m_cli.CreateClone({source, name}, id));
    }
    // fullClone applies to the CLI only; the REST manager follows its parameters.
    bool complete(uint32_t source, uint32_t id, const std::string& name, bool fullClone) {
        if (m_rest) {
            return keep(m_rest->CompleteClone(id, name));
        }
        return keep(m_cli.CompleteClone(source, id, name, fullClone));
    }
    bool remove(uint32_t id, const std::string& name, bool force) {
        if (m_rest) {
            return keep(m_rest->DeleteClone(std::to_string(id), name, force));
        }
        return keep(m_cli.DeleteClone(std::to_string(id).c_str(), name.c_str(), force));
    }
    // The reason of the last failure, as the worker would report it.
    const std::string& error() const { return m_error; }

  private:
    bool keep(const HuaweiApi::ResultStatus& s) {
        m_error = s.IsError() ? s.AsString() : "";
        return !s.IsError();
    }
    bool keep(bool ok) {
        m_error = ok ? "" : m_cli.GetLastErrorString();
        return ok;
    }

    CHuaweiManager m_cli;
    std::unique_ptr<CHuaweiRestManager> m_rest;
    std::string m_error;
};

}  // namespace tavso::test
