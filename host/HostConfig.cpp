/*
 * Reads the host's JSON configuration into a HostConfig. loadHostConfig reads and parses the file
 * and passes the document, with the file's folder, to parseHostConfig, which fills the plug-in,
 * store and settings paths, the arrays, the job settings and the mount host, resolving relative
 * paths against that folder. Each object refuses keys it does not know, and values the plug-in
 * carries in its key:value access text are checked for commas, braces and control characters.
 * Every failure is a ConfigError, which loadHostConfig prefixes with the file's path. configInt
 * and configString read job settings back whatever JSON type they were given.
 */
#include "host/HostConfig.h"

#include <arpa/inet.h>

#include "host/InstalledPlugin.h"
#include "sim/JsonKeys.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#ifndef TAVSO_DEFAULT_PLUGIN
#define TAVSO_DEFAULT_PLUGIN "libtavso_huawei.so"
#endif

namespace tavso::host {

namespace fs = std::filesystem;
using nlohmann::json;

// An installed or unpacked tree's own plug-in comes first, so it never loads a build tree's.
std::string defaultPluginPath() {
    // An empty result falls back to the built-in name.
    const std::string installed = installedPluginPath();
    return installed.empty() ? TAVSO_DEFAULT_PLUGIN : installed;
}

// Linear search returning the first match, or nullptr; parseHostConfig refuses duplicate ids, so
// there is at most one.
const ArrayConfig* HostConfig::findArray(const std::string& arrayId) const {
    for (const auto& a : arrays) {
        if (a.arrayId == arrayId) {
            return &a;
        }
    }
    return nullptr;
}

// The text is in the plug-in's braced key:value form with the user fixed at root; names and
// passwords from the configuration are checked by checkItemValue.
std::string esxHostIdentifier(const EsxHostConfig& esx) {
    return "{hostid:1,esxname:" + esx.name + ",user:root,password:" + esx.password + "}";
}

// Integers are returned as they are, booleans as 1 or 0, and text only when all of it is a number:
// "42" gives 42, but "42x" stops after two of three characters and gives nullopt.
std::optional<int> HostConfig::configInt(const std::string& key) const {
    auto it = jobConfig.find(key);
    if (it == jobConfig.end()) {
        return std::nullopt;
    }
    if (it->second.is_number_integer()) {
        return it->second.get<int>();
    }
    if (it->second.is_boolean()) {
        return it->second.get<bool>() ? 1 : 0;
    }
    // A float makes get<std::string> throw, and out-of-range text makes stoi throw; both end in
    // nullopt.
    try {
        size_t used = 0;
        const std::string text = it->second.get<std::string>();
        int v = std::stoi(text, &used);
        if (used == text.size()) {
            return v;
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// Text is returned as it is, booleans as "1" or "0", and numbers as their JSON form, so 3 gives
// "3" and 2.5 gives "2.5".
std::optional<std::string> HostConfig::configString(const std::string& key) const {
    auto it = jobConfig.find(key);
    if (it == jobConfig.end()) {
        return std::nullopt;
    }
    if (it->second.is_string()) {
        return it->second.get<std::string>();
    }
    if (it->second.is_boolean()) {
        return std::string(it->second.get<bool>() ? "1" : "0");
    }
    return it->second.dump();
}

namespace {

std::string readTextFile(const std::string& path, const std::string& what) {
    std::ifstream in(path);
    if (!in) {
        throw ConfigError("cannot read " + what + " " + path);
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Empty, absolute or baseless paths are returned unchanged; otherwise base "/etc/tavso" with
// "../keys/pw" gives "/etc/keys/pw".
std::string resolvePath(const std::string& baseDir, const std::string& p) {
    if (p.empty() || fs::path(p).is_absolute() || baseDir.empty()) {
        return p;
    }
    return (fs::path(baseDir) / p).lexically_normal().string();
}

// A missing key throws only when required; a present key that is not text throws even when
// optional.
std::string getString(const json& obj, const char* key, const std::string& where, bool required,
                      const std::string& fallback = {}) {
    auto it = obj.find(key);
    if (it == obj.end()) {
        if (required) {
            throw ConfigError(where + ": \"" + key + "\" is missing");
        }
        return fallback;
    }
    if (!it->is_string()) {
        throw ConfigError(where + ": \"" + key + "\" must be a text");
    }
    return it->get<std::string>();
}

// The plug-in reads the access details as key:value items split at commas and braces, with no
// quoting: such a character inside a value would cut it, or smuggle in another item.
void checkItemValue(const std::string& value, const std::string& where, const char* key) {
    for (char c : value) {
        // Only bytes below 0x20 count as control characters; the unsigned cast lets bytes of 0x80
        // and up pass.
        if (c == ',' || c == '{' || c == '}' || static_cast<unsigned char>(c) < 0x20) {
            throw ConfigError(where + ": \"" + key +
                              "\" holds a comma, a brace or a control character, which the plug-in "
                              "cannot carry");
        }
    }
}

// A key the configuration does not know is refused: a misspelt "pasword" or a setting in the
// wrong place would otherwise be ignored without a word.
void refuseUnknownKeys(const json& obj, const std::string& where, std::initializer_list<const char*> known) {
    const std::string error = tavso::sim::unknownKeyError(obj, where, known);
    if (!error.empty()) {
        throw ConfigError(error);
    }
}

ArrayConfig parseArray(const json& a, size_t index, const std::string& baseDir) {
    const std::string where = "arrays[" + std::to_string(index) + "]";
    if (!a.is_object()) {
        throw ConfigError(where + " must be an object");
    }
    // Tested before the unknown-key check, so this key gets its own message rather than an
    // unknown-key one.
    if (a.contains("settingsFile")) {
        // The plug-in reads one settings store per process.
        throw ConfigError(where +
                          ": \"settingsFile\" is read once for all arrays: set it at the top of the "
                          "configuration");
    }
    refuseUnknownKeys(
        a, where,
        {"arrayId", "address", "user", "password", "passwordFile", "engineName", "engineId", "flags"});
    ArrayConfig c;
    c.arrayId = getString(a, "arrayId", where, true);
    c.address = getString(a, "address", where, true);
    c.user = getString(a, "user", where, true);
    // When passwordFile is present, any "password" key beside it is never read.
    if (a.contains("passwordFile")) {
        std::string text = readTextFile(resolvePath(baseDir, getString(a, "passwordFile", where, true)),
                                        where + " password file");
        // Only trailing line ends are removed: "secret\r\n" becomes "secret", while spaces stay.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        c.password = text;
    } else {
        c.password = getString(a, "password", where, true);
    }
    c.engineName = getString(a, "engineName", where, false, "huawei");
    if (a.contains("engineId")) {
        if (!a["engineId"].is_number_integer()) {
            throw ConfigError(where + ": \"engineId\" must be an integer");
        }
        c.engineId = a["engineId"].get<int>();
    }
    if (a.contains("flags")) {
        // A non-negative integer literal passes; -1 and 1.0 are refused.
        if (!a["flags"].is_number_unsigned()) {
            throw ConfigError(where + ": \"flags\" must be a non-negative integer");
        }
        c.flags = a["flags"].get<unsigned>();
    }
    // Only arrayId must be non-empty; address, user and password may be empty text.
    if (c.arrayId.empty()) {
        throw ConfigError(where + ": \"arrayId\" is empty");
    }
    checkItemValue(c.arrayId, where, "arrayId");
    checkItemValue(c.address, where, "address");
    checkItemValue(c.user, where, "user");
    checkItemValue(c.password, where, "password");
    checkItemValue(c.engineName, where, "engineName");
    return c;
}

void parseEndpoint(const std::string& text, MountHostConfig& c) {
    const size_t colon = text.rfind(':');
    const std::string port = colon == std::string::npos ? "" : text.substr(colon + 1);
    unsigned long number = 0;
    // Capping the port at five digits keeps stoul in range; anything else leaves 0, which is
    // refused, as are "0", "70000" and ":7000".
    if (!port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos) {
        number = std::stoul(port);
    }
    if (colon == 0 || number == 0 || number > 65535) {
        throw ConfigError("mountHost: \"simulatorControl\" must be <address>:<port>, not \"" + text + "\"");
    }
    c.controlAddress = text.substr(0, colon);
    c.controlPort = static_cast<uint16_t>(number);
}

std::vector<InitiatorConfig> parseInitiators(const json& m, const std::string& where) {
    std::vector<InitiatorConfig> out;
    if (!m.contains("initiators")) {
        return out;
    }
    if (!m["initiators"].is_array()) {
        throw ConfigError(where + ": \"initiators\" must be a list");
    }
    for (const auto& i : m["initiators"]) {
        if (i.is_object()) {
            refuseUnknownKeys(i, where + ".initiators", {"name", "type"});
        }
        InitiatorConfig ic;
        ic.name = getString(i, "name", where + ".initiators", true);
        // An initiator without "type" is taken as fc.
        const std::string type = getString(i, "type", where + ".initiators", false, "fc");
        if (type != "fc" && type != "iscsi") {
            throw ConfigError(where + ".initiators: \"type\" must be \"fc\" or \"iscsi\"");
        }
        ic.iscsi = type == "iscsi";
        checkItemValue(ic.name, where + ".initiators", "name");
        out.push_back(ic);
    }
    return out;
}

std::vector<std::string> parseAddresses(const json& m, const std::string& where) {
    std::vector<std::string> out;
    if (!m.contains("addresses")) {
        return out;
    }
    if (!m["addresses"].is_array()) {
        throw ConfigError(where + ": \"addresses\" must be a list of IPv4 addresses");
    }
    for (const auto& a : m["addresses"]) {
        in_addr parsed{};
        // is_string is tested first, so get is never called on a non-text entry; inet_pton then
        // accepts only IPv4 addresses.
        if (!a.is_string() || inet_pton(AF_INET, a.get<std::string>().c_str(), &parsed) != 1) {
            throw ConfigError(where + ": \"addresses\" must be a list of IPv4 addresses, not " + a.dump());
        }
        out.push_back(a.get<std::string>());
    }
    return out;
}

MountHostConfig parseMountHost(const json& m, const std::string& baseDir) {
    const std::string where = "mountHost";
    if (!m.is_object()) {
        throw ConfigError(where + " must be an object");
    }
    refuseUnknownKeys(m, where,
                      {"kind", "name", "simulatorControl", "deviceDir", "sysRoot", "iscsiNameFile",
                       "initiators", "addresses", "esx"});
    MountHostConfig c;
    const std::string kind = getString(m, "kind", where, false, "simulated");
    if (kind == "simulated") {
        c.kind = MountHostConfig::Kind::Simulated;
    } else if (kind == "linux") {
        c.kind = MountHostConfig::Kind::Linux;
    } else {
        throw ConfigError(where + ": \"kind\" must be \"simulated\" or \"linux\", not \"" + kind + "\"");
    }
    c.name = getString(m, "name", where, false);
    if (m.contains("simulatorControl")) {
        parseEndpoint(getString(m, "simulatorControl", where, true), c);
    }
    c.deviceDir = resolvePath(baseDir, getString(m, "deviceDir", where, false, "devices"));
    // The fallback is the struct's own default, so a missing key keeps it; unlike deviceDir, these
    // are not resolved against the folder.
    c.sysRoot = getString(m, "sysRoot", where, false, c.sysRoot);
    c.iscsiNameFile = getString(m, "iscsiNameFile", where, false, c.iscsiNameFile);
    c.initiators = parseInitiators(m, where);
    c.addresses = parseAddresses(m, where);
    if (m.contains("esx")) {
        const json& e = m["esx"];
        const std::string esxWhere = where + ".esx";
        if (!e.is_object()) {
            throw ConfigError(esxWhere + " must be an object");
        }
        refuseUnknownKeys(e, esxWhere, {"name", "password", "initiators"});
        c.esx.name = getString(e, "name", esxWhere, true);
        c.esx.password = getString(e, "password", esxWhere, true);
        checkItemValue(c.esx.name, esxWhere, "name");
        checkItemValue(c.esx.password, esxWhere, "password");
        c.esx.initiators = parseInitiators(e, esxWhere);
    }
    return c;
}

}  // namespace

HostConfig parseHostConfig(const json& doc, const std::string& baseDir) {
    if (!doc.is_object()) {
        throw ConfigError("the configuration must be a JSON object");
    }
    refuseUnknownKeys(doc, "configuration",
                      {"plugin", "store", "settingsFile", "arrays", "job", "mountHost"});
    HostConfig c;
    // The default name also goes through resolvePath, so a relative default is joined to the
    // configuration's folder.
    c.pluginPath =
        resolvePath(baseDir, getString(doc, "plugin", "configuration", false, defaultPluginPath()));
    c.storePath = resolvePath(baseDir, getString(doc, "store", "configuration", false, "tavso-host.db"));
    // Absent, it stays empty, since resolvePath leaves an empty path unchanged.
    c.settingsFile = resolvePath(baseDir, getString(doc, "settingsFile", "configuration", false));
    if (doc.contains("arrays")) {
        if (!doc["arrays"].is_array()) {
            throw ConfigError("\"arrays\" must be a list");
        }
        for (size_t i = 0; i < doc["arrays"].size(); ++i) {
            ArrayConfig a = parseArray(doc["arrays"][i], i, baseDir);
            // Checked against the arrays already added, so the second entry with an id is refused.
            if (c.findArray(a.arrayId) != nullptr) {
                throw ConfigError("array " + a.arrayId + " is configured twice");
            }
            c.arrays.push_back(a);
        }
    }
    if (doc.contains("job")) {
        if (!doc["job"].is_object()) {
            throw ConfigError("\"job\" must be an object of SMCONFIG_NAME_* values");
        }
        for (const auto& [key, value] : doc["job"].items()) {
            // is_primitive includes null, so null is refused separately; numbers, text and
            // booleans are kept.
            if (!value.is_primitive() || value.is_null()) {
                throw ConfigError("job: \"" + key + "\" must be a number or a text");
            }
            c.jobConfig[key] = value;
        }
    }
    if (doc.contains("mountHost")) {
        c.mountHost = parseMountHost(doc["mountHost"], baseDir);
    } else {
        // Without a mountHost object, every default stands except deviceDir, which gets the same
        // folder-relative "devices" that parseMountHost uses.
        c.mountHost.deviceDir = resolvePath(baseDir, "devices");
    }
    return c;
}

HostConfig loadHostConfig(const std::string& path) {
    const std::string text = readTextFile(path, "configuration file");
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::parse_error& e) {
        throw ConfigError("configuration file " + path + " is not valid JSON: " + e.what());
    }
    // A bare file name has no parent folder, so "." is used and its relative paths resolve against
    // the current folder.
    const std::string baseDir = fs::path(path).parent_path().string();
    try {
        return parseHostConfig(doc, baseDir.empty() ? "." : baseDir);
    } catch (const ConfigError& e) {
        throw ConfigError("configuration file " + path + ": " + e.what());
    }
}

}  // namespace tavso::host
