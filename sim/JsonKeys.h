// Descriptions and configurations are JSON written by hand: a key a reader does not know is
// refused, with where it stands and the known key it may have meant, so that a misspelt setting
// never passes silently. tavso-host's configuration uses the same check.
#pragma once

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>

namespace tavso::sim {

// "" when every key of `obj` is one of `known` (an object that is no JSON object has none); else
// "<where>: unknown key "<key>"", with " (did you mean "<known key>"?)" when one is close.
std::string unknownKeyError(const nlohmann::json& obj, const std::string& where,
                            std::initializer_list<const char*> known);

}  // namespace tavso::sim
