// Reading the JSON files of this program (settings profiles, records). Nesting
// deeper than any of them has is refused before a value is built, so that no file
// can exhaust the stack of what reads or quotes its values; a key that appears
// twice in one object is refused too, since one of its values would be lost.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zentrel {

// Objects and arrays inside one another: a record has 6 levels, a profile 3.
inline constexpr int kDeepestJson = 16;

// The JSON value of text. Nothing, and error set, for text that is not JSON
// ("not a JSON <what>: parse error at line 1, ..."), is nested more than
// kDeepestJson levels, or repeats a key within an object (the key is named with
// the keys of the objects around it, "separator.cornerHz").
std::optional<nlohmann::ordered_json> ParseJsonText(std::string_view text, const std::string& what,
                                                    std::string& error);

}  // namespace zentrel
