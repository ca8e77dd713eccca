// Internal to the REST client: one call to the array and the small helpers every operation family
// of TavManageHuawei shares. Not for use outside rest/TavManageHuawei*.cpp.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "rest/TavManageHuawei.h"

namespace tavrest {

using json = nlohmann::json;
using HuaweiApi::ResultStatus;
using Query = std::vector<std::pair<std::string, std::string>>;

namespace code {
constexpr int64_t kSessionExpired = -401;
// Below the array's answer: transport, HTTP status or an unreadable reply.
constexpr int64_t kTransportFailure = -1;
// A request the client would not build: an object ID that is no array ID.
constexpr int64_t kInvalidId = -2;
constexpr int64_t kSnapshotNotFound = 1077937880;
constexpr int64_t kSnapshotNotActivated = 1077937891;
constexpr int64_t kObjectNotFound = 1077948996;
constexpr int64_t kNotUnique = 1077948997;
// Adds whose object is already associated: what the caller wanted.
inline constexpr int64_t kAlreadyAssociated[] = {1077937501, 1077936862, 1077948997, 1073804556, 1073804560};
}  // namespace code

// The array's answer: its error code and description, and the "data" member.
struct Reply {
    int64_t code = 0;
    std::string description;
    json data;
    bool ok() const { return code == 0; }
    ResultStatus status() const { return ResultStatus(static_cast<uint64_t>(code), description); }
};

// What every failure below the array's answer says first.
inline constexpr const char kCallFailed[] = "REST call failed: ";
// A failed call's Reply.
Reply failedReply(int64_t code, std::string description);
// The reply envelope {"data": ..., "error": {"code", "description"}} that came back with HTTP
// status `status`. Whatever else comes back fails the call with a text that says what it was.
Reply readReply(long status, const std::string& received);

// One call; on an expired session one more login and the call once more.
Reply callRest(TavManageHuawei::Impl& impl, const char* method, const std::string& resource,
               const Query& query, const json* body);
uint64_t jobIdOf(const TavManageHuawei::Impl& impl);

// A member as text ("" when absent or null; non-strings as their JSON text).
std::string text(const json& obj, const char* key);
// A value for a NAME:: filter, with ":" escaped.
std::string escapeFilterValue(const std::string& v);
// The query with the vStore scope added, unless the id is empty or "-12345".
Query scope(const std::string& vstoreId, Query q = {});
// A JSON list held in a text member ("[\"1\",\"2\"]") as its entries.
std::vector<std::string> listText(const std::string& s);
// The ID of the first object of `resource` named `name`; none: kObjectNotFound.
ResultStatus idByName(TavManageHuawei::Impl& impl, const std::string& resource, const std::string& name,
                      const std::string& vstoreId, std::string& id);
// An add whose object is already there is what the caller wanted.
ResultStatus addStatus(const Reply& r);
// The objects of `wanted` associated with the object (type, id): GET <wanted>/associate, every
// page of them.
Reply associated(TavManageHuawei::Impl& impl, const std::string& wanted, const char* type,
                 const std::string& id, const std::string& vstoreId);
// Success when the reply lists an object of ID `id`; else the reply's error, or kObjectNotFound
// with `missing` as its text.
ResultStatus listed(const Reply& r, const std::string& id, const std::string& missing);
// Every entry of a list query, fetched page by page (range=[0-100], [100-200], ...) until a short
// page; the reply's data is the whole list.
Reply listRest(TavManageHuawei::Impl& impl, const std::string& resource, const Query& query,
               const json* body);
// An identifier as one path segment: "/", "?", "#", "%" and the like cannot leave it.
std::string pathSegment(const std::string& value);
// Whether `id` is an ID the array gives its numbered objects: decimal digits, at least one.
bool isArrayId(const std::string& id);
// One call on the object `resource`/`id`. An ID that is no array ID fails with kInvalidId before
// anything is sent: an empty one would name the whole collection, another one another object.
Reply callObject(TavManageHuawei::Impl& impl, const char* method, const char* resource, const std::string& id,
                 const Query& query, const json* body);
// The ID of the object a create made, from its reply; a reply without an array ID fails, so that no
// later request is built on an empty or foreign ID.
ResultStatus newIdOf(const Reply& r, const char* resource, std::string& id);

}  // namespace tavrest
