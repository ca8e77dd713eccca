// The texts the host framework hands over about the mount host, on arbitrary input: initiator lists
// (names and their kind bytes), device lists (plain and VMware ones, and their cache), VMware device
// texts with their inquiry pages, and the host identifier with its ESX name. The first byte chooses
// how the host answers (see Answers); the rest holds the texts, separated by 0x1E.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "api/array/HuaweiDeviceInfo.h"
#include "api/mount/HuaweiDeviceList.h"
#include "api/mount/HuaweiHostIdentity.h"
#include "api/mount/HuaweiInitiators.h"
#include "platform/TavsoHost.h"

namespace {

// Bits of the first input byte, so any combination can be tried. kVMware and kPreferIscsi are
// passed on to the port detection; the other bits change the stubs' answers.
enum Answers : uint8_t {
    kVMware = 1,
    kPreferIscsi = 2,
    kHostIdTooSmall = 4,  // the identifier answer asks for a bigger buffer first
    kInitiatorsFail = 8,  // the second initiator query fails
    kShortNames = 16,     // the names length says less than the text holds, without its NUL
    kListFails = 32,      // listDevices answers an error
    kPageFails = 64,      // the VMware page query fails
    kNoKinds = 128,       // the host gives no kind bytes
};

// The six texts in the order of the input's fields; a field the input does not reach stays empty.
struct Texts {
    uint8_t answers = 0;
    std::string names, kinds, devices, hostId, page, source;
};

Texts split(const uint8_t* data, size_t size) {
    Texts t;
    if (size == 0) {
        return t;
    }
    t.answers = data[0];
    std::string* fields[] = {&t.names, &t.kinds, &t.devices, &t.hostId, &t.page, &t.source};
    size_t field = 0;
    // The sixth separator ends the split and later bytes are dropped; e.g. a first byte followed
    // by "a", 0x1E, "b" gives names "a" and kinds "b".
    for (size_t i = 1; i < size && field < 6; ++i) {
        if (data[i] == 0x1E) {
            ++field;
        } else {
            fields[field]->push_back(static_cast<char>(data[i]));
        }
    }
    return t;
}

// Copies as much of `text` as `length` bytes hold, NUL-terminated when it fits.
void copyOut(const std::string& text, char* buffer, size_t length) {
    if (!buffer || length == 0) {
        return;
    }
    // When the text fills the whole buffer no NUL is written: with "abc", a length of 3 copies
    // three bytes only, while a length of 4 also writes a NUL at index 3.
    const size_t n = std::min(text.size(), length);
    std::memcpy(buffer, text.data(), n);
    if (n < length) {
        buffer[n] = '\0';
    }
}

// Plays the host's per-volume interface. Only the host identifier, the source device and transient
// metadata carry input; the other getters give empty texts or fixed values (numeric ID 5, value 1,
// value text "esx1").
class Volume : public TAVSO::SnapInfo {
  public:
    explicit Volume(const Texts& t) : m_t(t) {}
    void getSnapName(char* b, short* l) override { copyOut("", b, static_cast<size_t>(*l)); }
    void setSnapName(const char*) override {}
    int getLoginCredentials(char* b, short* l) override {
        copyOut("", b, static_cast<size_t>(*l));
        return 0;
    }
    int setLoginCredentials(const char*) override { return 0; }
    int getHostId(char* b, short* l) override {
        // With kHostIdTooSmall the first call only reports the needed size (the text plus its NUL)
        // and returns 2; later calls copy the text, so a retry gets it.
        if ((m_t.answers & kHostIdTooSmall) && !m_askedHostId) {
            m_askedHostId = true;
            *l = static_cast<short>(m_t.hostId.size() + 1);
            return 2;
        }
        // A negative length is clamped to zero, so nothing is copied.
        copyOut(m_t.hostId, b, static_cast<size_t>(std::max<short>(*l, 0)));
        return 0;
    }
    bool isFlagSet(uint64_t) override { return false; }
    void setSnapFlag(int) override {}
    int getStatus() override { return 0; }
    void setStatus(int) override {}
    void getSourceDevice(char* b, short* l) override { copyOut(m_t.source, b, static_cast<size_t>(*l)); }
    void getSnapDevice(char* b, short* l) override { copyOut("", b, static_cast<size_t>(*l)); }
    void setSnapDevice(const char*) override {}
    // Stored metadata is never available: every read answers 1 and leaves the buffer untouched.
    int getMetadata(int, char*, short*) override { return 1; }
    int setMetadata(int, const char*) override { return 0; }
    void reportError(int, const char*) override {}
    void log(int, const char*, const char*) override {}
    void setSourceLunId(int) override {}
    unsigned getNumericId() override { return 5; }
    void getConfigInt(const char*, int*) override {}
    void getConfigString(const char*, char* b, int* l) override { copyOut("", b, static_cast<size_t>(*l)); }
    // Transient metadata is kept per ID, so a value set during the run is read back by
    // getTransientMetadata; a null text is stored as an empty one.
    void setTransientMetadata(int id, const char* text) override { m_transient[id] = text ? text : ""; }
    int getValueInt(int, int* v) override {
        *v = 1;
        return 0;
    }
    int getValueString(int, char* b, short* l) override {
        copyOut("esx1", b, static_cast<size_t>(*l));
        return 0;
    }
    void addVolumeFlag(uint64_t) override {}
    bool getTransientMetadata(short id, std::string& text) override {
        auto it = m_transient.find(id);
        if (it == m_transient.end()) {
            return false;
        }
        text = it->second;
        return true;
    }

  private:
    const Texts& m_t;
    bool m_askedHostId = false;
    std::map<int, std::string> m_transient;
};

// Plays the host utilities: the device list, both initiator queries and the VMware page all come
// from the input texts, and both initiator queries give the same answer.
class Host : public TAVSO::TAVOSUtil {
  public:
    explicit Host(const Texts& t) : m_t(t) {}
    void rescanBus(const char*, const char**, const char**) override {}
    int listDevices(const char*, const char*, char, int length, char* buffer) override {
        if (m_t.answers & kListFails) {
            return -1;
        }
        // A buffer that cannot hold the list and its NUL gets the needed size back instead. With
        // 10 device bytes, a length of 10 returns 11, while a length of 11 copies the list and its
        // NUL.
        if (static_cast<size_t>(length) <= m_t.devices.size()) {
            return static_cast<int>(m_t.devices.size() + 1);
        }
        copyOut(m_t.devices, buffer, static_cast<size_t>(length));
        return 0;
    }
    bool getInitiators(const char*, const char*, char* names, short* namesLength, char* kinds,
                       short* kindsLength, short* count) override {
        return initiators(names, namesLength, kinds, kindsLength, count);
    }
    int getArrayLoginCredentials(const char*, char*, short*) override { return 1; }
    uint64_t getJobId() override { return 1; }
    int getVMwareDevicePage(const char*, const char*, const char*, int, int, int, char, int length,
                            char* buffer) override {
        // The page is copied even when kPageFails makes the call return 1, so a reader that
        // ignores the result still finds text.
        copyOut(m_t.page, buffer, static_cast<size_t>(length));
        return (m_t.answers & kPageFails) ? 1 : 0;
    }
    bool getESXInitiators(const char*, const char*, char* names, short* namesLength, char* kinds,
                          short* kindsLength, short* count) override {
        return initiators(names, namesLength, kinds, kindsLength, count);
    }

  private:
    bool initiators(char* names, short* namesLength, char* kinds, short* kindsLength, short* count) {
        // kShortNames understates the names length by about half the text. With 10 name bytes,
        // shortBy is 6 and the reported length is 5 instead of 11.
        const size_t shortBy = (m_t.answers & kShortNames) ? 1 + m_t.names.size() / 2 : 0;
        const short kindsSize = (m_t.answers & kNoKinds) ? 0 : static_cast<short>(m_t.kinds.size());
        // A null names buffer is the size query. It reports both lengths and succeeds even with
        // kInitiatorsFail, which fails only the filling call.
        if (!names) {
            *namesLength = static_cast<short>(m_t.names.size() + 1 - std::min(shortBy, m_t.names.size()));
            *kindsLength = kindsSize;
            return true;
        }
        if (m_t.answers & kInitiatorsFail) {
            return false;
        }
        copyOut(m_t.names, names, static_cast<size_t>(std::max<short>(*namesLength, 0)));
        if (kinds) {
            copyOut(m_t.kinds, kinds, static_cast<size_t>(std::max<short>(*kindsLength, 0)));
        }
        *count = 0;
        return true;
    }

    const Texts& m_t;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4000) {
        return 0;  // the host's buffers are short-sized
    }
    const Texts t = split(data, size);
    Volume volume(t);
    Host host(t);
    std::string arrayId = "2102351";

    std::string identifier;
    // The ESX name taken from the identifier must stand in it after ",esxname:", and masking must
    // keep the identifier's length.
    if (getHostIdentifier(&volume, identifier)) {
        std::string esx;
        getESXFromHostIdentifier(identifier, esx);
        if (identifier.find(",esxname:" + esx) == std::string::npos && !esx.empty()) {
            __builtin_trap();
        }
        const std::string masked = MaskHostIdentifier(identifier);
        if (masked.size() != identifier.size()) {
            __builtin_trap();
        }
    }

    std::string port;
    bool isIscsi = false;
    // A detected port must be one non-empty name without commas; it is then run through the iSCSI
    // and FC name helpers.
    if (detectHBAPort(&volume, arrayId, &host, identifier, t.answers & kVMware, t.answers & kPreferIscsi,
                      port, isIscsi)) {
        if (port.empty() || port.find(',') != std::string::npos) {
            __builtin_trap();
        }
        IsIscsiName(port);
        NormalizeFcPort(port);
    }

    std::list<std::string> first, second, fresh;
    getDeviceList(&volume, first, &host, "", DEVICE_LIST_FRESH_AND_CACHE);
    getDeviceList(&volume, second, &host, "", DEVICE_LIST_FROM_CACHE);
    if (first != second) {
        __builtin_trap();  // the cache gives back what was read
    }
    // Two equal lists leave no fresh entries, so any difference the helper reports is a failure.
    GetDiffDevices(first, second, fresh);
    if (!fresh.empty()) {
        __builtin_trap();
    }
    // Only VMware texts: a plain entry is a path the device tree would open.
    std::list<std::string> vmware;
    std::copy_if(first.begin(), first.end(), std::back_inserter(vmware),
                 [](const std::string& d) { return d.find("vmware") != std::string::npos; });
    std::list<DeviceCheckParams> found;
    // The IDs found are not checked; the call runs on the VMware entries against the stubbed page
    // answers.
    GetDeviceIdsFromDeviceList(vmware, found, &volume, &host);
    // The source text reaches getDevArrayInfo only when IsVMwareDeviceText accepts it. The fields
    // it fills are not checked; the call only has to return.
    if (IsVMwareDeviceText(t.source)) {
        std::string vendor, product, array, wwn, uuid;
        int lunId = 0;
        getDevArrayInfo(t.source.c_str(), vendor, product, array, wwn, uuid, lunId, &volume, &host);
    }
    return 0;
}
