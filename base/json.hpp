#pragma once
// The project's JSON type: members keep the order in which they were written,
// so answers read {"width":1280,"height":800} just as they were built.
#include <nlohmann/json.hpp>

namespace pelo {

using Json = nlohmann::ordered_json;

}  // namespace pelo
