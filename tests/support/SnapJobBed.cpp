/*
 * Wires simulated arrays, their CLI and REST servers, host credentials and fake volumes into one
 * bed that drives the plug-in's prepare and snap entry points. addArray puts each array on the
 * next loopback address and keeps the ports the first one chose, so later arrays reuse them and
 * the settings text names them. Volumes are inquiry images of array LUNs written to the bed's
 * temporary directory, and each one inherits the credentials set so far.
 */
#include "tests/support/SnapJobBed.h"

#include <gtest/gtest.h>

#include "api/exports/TAVSOHuaweiAPI.h"
#include "sim/model/Inquiry.h"

namespace tavso::test {

std::vector<std::string> BedArray::commands() const {
    return sim->transcript().commands();
}

std::vector<std::string> BedArray::commandsStarting(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& c : commands()) {
        // This is a prefix test: an empty prefix matches every command, and a command shorter than
        // the prefix matches none.
        if (c.compare(0, prefix.size(), prefix) == 0) {
            out.push_back(c);
        }
    }
    return out;
}

std::vector<std::string> BedArray::requests() const {
    // rest stays null until addArray wires it, which gives an empty list.
    return rest ? rest->requests() : std::vector<std::string>{};
}

std::vector<std::string> BedArray::snapshots() const {
    std::vector<std::string> out;
    for (const auto& [id, s] : sim->model().copy().snapshots) {
        out.push_back(s.name + " of LUN " + std::to_string(s.sourceLunId) + " (" + s.running + ")");
    }
    return out;
}

SnapJobBed::SnapJobBed() : SnapJobBed(BedOptions{}) {}

// Ports of 0 are replaced by the ones the first array's servers choose.
SnapJobBed::SnapJobBed(BedOptions options)
    : m_options(std::move(options)), m_cliPort(m_options.cliPort), m_restPort(m_options.restPort) {
    if (m_options.installClock) {
        m_useClock = std::make_unique<tavso::ScopedClock>(clock);
    }
}

SnapJobBed::~SnapJobBed() {
    // The arrays share the first one's ports on their own addresses: the first lets go last, so
    // that another test process cannot be given the port while a later array still holds it.
    for (auto a = arrays.rbegin(); a != arrays.rend(); ++a) {
        (*a)->sim->stop();
    }
    // Popping one at a time destroys the arrays last to first, an order that plain vector
    // destruction does not promise.
    while (!arrays.empty()) {
        arrays.pop_back();
    }
}

BedArray& SnapJobBed::addArray(const std::string& serial, const std::string& firmware) {
    auto a = std::make_unique<BedArray>();
    a->serial = serial;
    a->address = m_options.addressPrefix + std::to_string(arrays.size() + 1);
    tavso::sim::SimArrayOptions options;
    options.name = serial;
    options.cli.address = a->address;
    options.cli.port = m_cliPort;
    a->sim = std::make_unique<tavso::sim::SimArray>(options);
    a->sim->model().with([&](tavso::sim::ArrayState& s) {
        s.system.serial = serial;
        s.system.productVersion = firmware;
    });
    std::string error;
    EXPECT_TRUE(a->sim->start(&error)) << error;
    // The first array picks the port while m_cliPort is 0, and every later array binds that same
    // port on its own address.
    m_cliPort = a->sim->cliPort();
    tavso::sim::RestOptions restOptions;
    restOptions.address = a->address;
    restOptions.port = m_restPort;
    restOptions.plainHttp = !restHttps;
    restOptions.requireCookie = true;
    auto rest = std::make_unique<tavso::sim::RestServer>(a->sim->model(), a->sim->clock(), restOptions);
    EXPECT_TRUE(rest->start(error)) << error;
    m_restPort = rest->port();
    // rest keeps a plain pointer while ownership passes to the SimArray through addFrontEnd, so
    // the pointer is usable only while sim lives.
    a->rest = rest.get();
    a->sim->addFrontEnd(std::move(rest));
    setAccessDetails(serial, *a, 0);
    setVolumeCredentials(serial, *a);
    arrays.push_back(std::move(a));
    // Rebuilds the settings so that they carry the ports this array has just fixed.
    setSettings(m_extraSettings);
    return *arrays.back();
}

std::string SnapJobBed::settingsText() const {
    // For example, ports 40001 and 40002 over plain HTTP give
    // "[~Dravel]\nHW_CLI_PORT=40001\nHW_REST_PORT=40002\nHW_REST_SCHEME=http\n", followed by the
    // extra lines exactly as given.
    return "[~Dravel]\nHW_CLI_PORT=" + std::to_string(m_cliPort) +
           "\nHW_REST_PORT=" + std::to_string(m_restPort) + "\n" +
           (restHttps ? "" : "HW_REST_SCHEME=http\n") + m_extraSettings;
}

void SnapJobBed::setSettings(const std::string& lines) {
    m_extraSettings = lines;
    // The old ScopedSettings is destroyed before the new one is built, so two never exist at once;
    // with installSettings off, none is kept.
    m_settings.reset();
    if (m_options.installSettings) {
        m_settings = std::make_unique<ScopedSettings>(settingsText());
    }
}

std::string SnapJobBed::credentialsText(const std::string& name, const BedArray& array,
                                        const std::string& user, const std::string& password,
                                        int engineId) const {
    return "{arrayId:" + name + ",hostName:" + array.address + ",hostUserName:" + user +
           ",hostPassword:" + password + ",engineId:" + std::to_string(engineId) + "}";
}

void SnapJobBed::setAccessDetails(const std::string& name, const BedArray& array, unsigned flags,
                                  const std::string& user, const std::string& password) {
    // Replaces any earlier details stored under the same name.
    os.arrayCredentials[name] = "{hostName:" + array.address + ",hostUserName:" + user +
                                ",hostPassword:" + password + ",hostFlags:" + std::to_string(flags) +
                                ",engineName:huawei}";
}

void SnapJobBed::setVolumeCredentials(const std::string& name, const BedArray& array, const std::string& user,
                                      const std::string& password, int engineId) {
    const std::string text = credentialsText(name, array, user, password, engineId);
    // The text is kept by name so that volumes added later receive it too; a repeated name
    // replaces the text instead of adding an entry.
    bool known = false;
    for (auto& entry : m_volumeCredentials) {
        if (entry.first == name) {
            entry.second = text;
            known = true;
        }
    }
    if (!known) {
        m_volumeCredentials.emplace_back(name, text);
    }
    for (auto& v : volumes) {
        v->credentials[name] = text;
    }
}

FakeVolume& SnapJobBed::addVolumeWithDevice(const std::string& device) {
    auto v = std::make_unique<FakeVolume>(device);
    for (const auto& [name, text] : m_volumeCredentials) {
        v->credentials[name] = text;
    }
    volumes.push_back(std::move(v));
    // luns stays parallel to volumes and holds 0 until volumeFor records the real LUN.
    luns.push_back(0);
    return *volumes.back();
}

FakeVolume& SnapJobBed::addVolumeWithImage(const InquiryImage& image) {
    // The volume count makes each file name unique, giving foreign0, foreign1 and so on.
    return addVolumeWithDevice(m_dir.device("foreign" + std::to_string(volumes.size()), image));
}

FakeVolume& SnapJobBed::volumeFor(BedArray& array, uint32_t lunId, const std::string& snapName) {
    auto pages = tavso::sim::inquiryOf(array.model(), lunId);
    EXPECT_TRUE(pages.has_value());
    FakeVolume& v =
        addVolumeWithDevice(m_dir.write("dev" + std::to_string(volumes.size()) + "-" + std::to_string(lunId),
                                        tavso::sim::inquiryImage(*pages)));
    v.snapName = snapName;
    // back() is the entry that addVolumeWithDevice has just pushed.
    luns.back() = lunId;
    return v;
}

FakeVolume& SnapJobBed::addVolume(BedArray& array, const std::string& lunName, const std::string& snapName) {
    // New LUNs are 10 GB, counted in sectors.
    return volumeFor(array, array.model().addLun(lunName, 10 * tavso::sim::kSectorsPerGb), snapName);
}

FakeVolume& SnapJobBed::addVolumeOn(BedArray& array, uint32_t lunId, const std::string& snapName) {
    return volumeFor(array, lunId, snapName);
}

std::vector<TAVSO::SnapInfo*> SnapJobBed::batch() {
    std::vector<TAVSO::SnapInfo*> out;
    for (auto& v : volumes) {
        // The pointers follow the order in which volumes were added and stay valid while the bed
        // holds the volumes.
        out.push_back(v.get());
    }
    return out;
}

int SnapJobBed::prepare() {
    auto b = batch();
    return tavso_prepareDevices(b.data(), static_cast<short>(b.size()), &os);
}

int SnapJobBed::snap() {
    auto b = batch();
    return tavso_snapDevices(b.data(), static_cast<short>(b.size()), &os);
}

}  // namespace tavso::test
