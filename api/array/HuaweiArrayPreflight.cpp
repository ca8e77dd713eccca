/*
 * Runs an administrator's check of one array as a series of probes. Each probe is kept in the
 * report as a finding and is also passed at once to the sink. Loading the parameters must succeed
 * before anything else runs; then both ports are probed, the CLI login is tried, the transport is
 * chosen and a REST session is opened. The steps share state: the vStore flag steers the CLI login
 * and the transport, the firmware read at CLI login decides the transport, and whichever login
 * reads the serial first compares it. A std::exception ends the run with a report holding only one
 * failing finding, though the sink has already heard the earlier ones.
 */
#include "api/array/HuaweiArrayPreflight.h"

#include <cstdlib>

#include "api/array/HuaweiArrayParams.h"
#include "api/array/HuaweiRestSelection.h"
#include "cli/HuaweiManagerCliBase.h"
#include "common/HuaweiLog.h"
#include "common/HuaweiSettings.h"
#include "platform/UboNetwork.h"
#include "rest/TavManageHuawei.h"

namespace {

class Preflight {
  public:
    Preflight(TAVSO::SnapInfo* volume, TAVSO::TAVOSUtil* osUtil, const std::string& arrayId,
              const PreflightSink& sink)
        : m_volume(volume),
          m_osUtil(osUtil),
          m_arrayId(arrayId),
          m_jobId(osUtil ? osUtil->getJobId() : 0),
          m_sink(sink) {}

    PreflightReport run() {
        if (loadParameters()) {
            const bool cliPort = checkPort("CLI port", TavHuaweiSSHChannel::ConfiguredPort(),
                                           TavHuaweiSSHChannel::ConnectBudgetMs(m_params.cliTimeoutMs));
            // The REST port result is only reported; usability rests on the REST login instead.
            checkPort("REST port", TavManageHuawei::sessionPort(),
                      static_cast<uint32_t>(TavManageHuawei::sessionConnectTimeoutMs()));
            const bool cliLogin = checkCliLogin(cliPort);
            const bool rest = chooseTransport(cliLogin);
            const bool restLogin = checkRestSession();
            // Neither login read a serial, so a failing finding explains why; m_serialMatches
            // stays false and the array is not usable.
            if (!m_serialCompared) {
                add("serial number", false,
                    "not read: the plug-in logged in neither to the CLI nor over REST");
            }
            m_report.transport = rest ? "REST" : "CLI";
            // Usable needs a matching serial and a working login on the chosen transport; the
            // other transport's login does not count.
            m_report.usable = m_serialMatches && (rest ? restLogin : cliLogin);
        }
        return m_report;
    }

  private:
    void add(const std::string& what, bool ok, const std::string& detail) {
        m_report.findings.push_back({what, ok, detail});
        if (m_sink) {
            m_sink(m_report.findings.back());
        }
    }

    bool loadParameters() {
        short engine = 0;
        // Not first use, so the host's record must name this very array id. A record without a
        // host name is treated as missing.
        if (!initAndGetArrayParams(m_volume, m_arrayId, m_params, engine, false) ||
            m_params.hostName.empty()) {
            add("configuration", false, "no access details for array " + m_arrayId);
            return false;
        }
        _ArrayInfo info;
        info.arrayName = m_arrayId;
        // The flags text is read as a decimal number and tested against the vStore bit; a failed
        // lookup counts as not a vStore.
        m_vStore = !getArrayInfoByName(m_jobId, m_volume, m_osUtil, info).IsError() &&
                   (std::strtoul(info.flags.c_str(), nullptr, 10) & HUAWEI_VSTORE_FLAG) != 0;
        add("configuration", true,
            "user " + m_params.userName + " at " + m_params.hostName + ", engine " + std::to_string(engine) +
                (m_vStore ? ", a vStore" : ""));
        return true;
    }

    // Within the time-out the transport's own connect has.
    bool checkPort(const std::string& what, int port, uint32_t timeoutMs) {
        const std::string where = m_params.hostName + ":" + std::to_string(port);
        CUboIPAddr addr;
        CUboSocket socket;
        CUboError error;
        // The steps short-circuit: a failed name lookup skips the socket, and the comma sets the
        // port before the socket is made. The error text comes from whichever step failed.
        const bool ok = CUboIPAddr::GetByName(m_params.hostName, 0, addr, error) &&
                        (addr.SetPort(static_cast<uint16_t>(port)), socket.Socket(addr, error)) &&
                        socket.Connect(addr, timeoutMs, error);
        add(what, ok, ok ? where + " reachable" : where + " not reachable: " + error.AsString());
        return ok;
    }

    // A vStore has no CLI: its jobs never log in there. A port that could not be reached is not
    // waited for a second time.
    bool checkCliLogin(bool portReachable) {
        if (m_vStore) {
            add("CLI login", true, "not used: a vStore is driven over REST only");
            // Reported as fine but returns false; chooseTransport handles a vStore before it looks
            // at this result.
            return false;
        }
        if (!portReachable) {
            add("CLI login", false, "not tried: the CLI port is not reachable");
            return false;
        }
        CHuaweiManagerCliBase cli;
        const bool ok = cli.Init(&g_HuaweiCS, m_params, Log, m_volume);
        // Called before the result is checked, so the host key is reported even when the login
        // fails after the key exchange.
        addHostKey(cli);
        if (!ok) {
            add("CLI login", false, cli.GetLastErrorString());
            return false;
        }
        add("CLI login", true, "user " + m_params.userName + ", level " + cli.GetUserLevel());
        compareSerial(cli.SerialNumber());
        m_firmware = cli.GetFirmwareVersion();
        add("firmware", true, m_firmware);
        cli.Uninitialize();
        return true;
    }

    void addHostKey(const CHuaweiManagerCliBase& cli) {
        const std::string& fingerprint = cli.HostKeyFingerprint();
        if (fingerprint.empty()) {
            return;  // the session ended before the key: the login line says why
        }
        std::string pinFile;
        GetRegString(nullptr, "HW_SSH_KNOWN_HOSTS", &pinFile);
        // A key pinned by some source passes; with no pin file configured, the key passes
        // unpinned; with a pin file that did not accept it, the finding fails.
        if (!cli.HostKeyPinnedBy().empty()) {
            add("SSH host key", true, fingerprint + ", pinned by " + cli.HostKeyPinnedBy());
        } else if (pinFile.empty()) {
            add("SSH host key", true, fingerprint + ", not pinned (HW_SSH_KNOWN_HOSTS is not set)");
        } else {
            add("SSH host key", false, fingerprint + ", not accepted by " + pinFile);
        }
    }

    void compareSerial(const std::string& serial) {
        m_serialCompared = true;
        // An exact string comparison with the configured array id; it runs at most once per run,
        // after the CLI login or else after the REST login.
        m_serialMatches = serial == m_arrayId;
        add("serial number", m_serialMatches,
            m_serialMatches ? serial
                            : "the array reports " + (serial.empty() ? "none" : serial) +
                                  ", the configuration names " + m_arrayId);
    }

    // The same rule the jobs apply: a vStore or an unknown firmware goes over REST, the firmware
    // list decides otherwise.
    bool chooseTransport(bool cliLogin) {
        if (m_vStore) {
            add("transport", true, "REST: the array is a vStore, which has no CLI");
            return true;
        }
        if (!cliLogin) {
            // The jobs' own rule: a CLI that does not let them in sends them to REST.
            add("transport", true,
                "REST, as the fall-back: the CLI did not let the plug-in in to read the firmware (see CLI "
                "login), so its jobs use the REST interface");
            return true;
        }
        // Reached only after a CLI login, so m_firmware holds what the array reported.
        if (firmwareWantsCli(m_firmware, m_jobId)) {
            add("transport", true, "CLI: firmware " + m_firmware + " is on the CLI firmware list");
            return false;
        }
        add("transport", true, "REST: firmware " + m_firmware + " supports the REST interface");
        return true;
    }

    bool checkRestSession() {
        std::string caFile;
        GetRegString(nullptr, "HW_REST_CA_FILE", &caFile);
        // Opened whatever transport was chosen, so a REST failure is reported even for a CLI
        // array, where it does not affect usability.
        TavManageHuawei client(m_jobId);
        const bool ok = client.createSession(m_params.userName, m_params.password, m_params.hostName);
        addCertificate(caFile, ok, client.lastSessionError());
        if (!ok) {
            add("REST login", false, client.lastSessionError());
            return false;
        }
        _HuaweiSystemInformation system;
        const bool known = !client.getSystemInformation(system).IsError();
        add("REST login", true,
            "user " + m_params.userName + (known ? ", firmware " + system.productVersion : std::string()));
        // The REST serial is used only when the CLI compared none and the system information was
        // read.
        if (known && !m_serialCompared) {
            compareSerial(system.serialNumber);
        }
        client.closeSession();
        return true;
    }

    void addCertificate(const std::string& caFile, bool sessionOk, const std::string& error) {
        const std::string scheme = TavManageHuawei::sessionScheme();
        if (scheme != "https") {
            add("REST certificate", true, "not used: HW_REST_SCHEME is " + scheme);
        } else if (caFile.empty()) {
            add("REST certificate", true, "not verified (HW_REST_CA_FILE is not set)");
        } else if (sessionOk) {
            add("REST certificate", true, "verified against " + caFile);
        } else if (error.find("certificate") != std::string::npos || error.find("SSL") != std::string::npos) {
            add("REST certificate", false, "not verified against " + caFile + ": " + error);
        }
    }

    TAVSO::SnapInfo* m_volume;
    TAVSO::TAVOSUtil* m_osUtil;
    const std::string m_arrayId;
    const uint64_t m_jobId;
    _HuaweiCliParams m_params;
    // Held by reference, so the sink must outlive the object; in CheckArrayBeforeJobs the
    // temporary ends with the full expression, after run returns.
    const PreflightSink& m_sink;
    bool m_vStore = false;
    bool m_serialCompared = false;
    bool m_serialMatches = false;
    std::string m_firmware;
    PreflightReport m_report;
};

}  // namespace

PreflightReport CheckArrayBeforeJobs(TAVSO::SnapInfo* volume, TAVSO::TAVOSUtil* osUtil,
                                     const std::string& arrayId, const PreflightSink& sink) {
    try {
        return Preflight(volume, osUtil, arrayId, sink).run();
    } catch (const std::exception& e) {
        PreflightReport report;
        report.findings.push_back({"preflight", false, e.what()});
        if (sink) {
            sink(report.findings.back());
        }
        return report;
    }
}
