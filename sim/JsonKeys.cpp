/*
 * Checks the keys of a hand-written JSON object against a list of known keys and builds the
 * refusal text for the first key that is not on it. The suggested key is the known key at the
 * smallest case-blind edit distance, where a key that is a prefix of a known key, or has one as
 * its prefix, counts as a single edit.
 */
#include "sim/JsonKeys.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace tavso::sim {

namespace {

// Edits between two keys, letters of any case alike.
size_t editDistance(const std::string& a, const std::string& b) {
    // One row of the edit-distance table: row[j] holds the edits from the first i letters of a to
    // the first j letters of b, starting with j edits for an empty a. For example, "Pool" against
    // "pools" ends at 1, because the case differs only.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (size_t i = 1; i <= a.size(); ++i) {
        // diagonal keeps the previous row's value at j-1 before it is overwritten, which is the
        // cost of a match or a substitution.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(b[j - 1]));
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

std::string unknownKeyError(const nlohmann::json& obj, const std::string& where,
                            std::initializer_list<const char*> known) {
    if (!obj.is_object()) {
        return "";
    }
    for (const auto& item : obj.items()) {
        const std::string& key = item.key();
        if (std::any_of(known.begin(), known.end(), [&](const char* k) { return key == k; })) {
            continue;
        }
        const char* nearest = nullptr;
        size_t best = 0;
        for (const char* k : known) {
            // A key cut short or run on ("capacity" for "capacity_gb") is as near as one slip.
            const std::string candidate = k;
            // rfind(x, 0) == 0 tests whether one string starts with the other.
            const bool prefix = candidate.rfind(key, 0) == 0 || key.rfind(candidate, 0) == 0;
            const size_t d = prefix ? 1 : editDistance(key, candidate);
            // The first known key is always taken, and a tie keeps the earlier known key.
            if (!nearest || d < best) {
                nearest = k;
                best = d;
            }
        }
        std::string text = where + ": unknown key \"" + key + "\"";
        // The limit is 2 edits, or a third of the key's length when that is more. For example,
        // "nmae" against "name" is 2 edits and gets a suggestion, while for a 12-letter key up to
        // 4 edits are allowed.
        if (nearest && best <= std::max<size_t>(2, key.size() / 3)) {
            text += " (did you mean \"" + std::string(nearest) + "\"?)";
        }
        // Only the first unknown key in the object's iteration order is reported.
        return text;
    }
    return "";
}

}  // namespace tavso::sim
