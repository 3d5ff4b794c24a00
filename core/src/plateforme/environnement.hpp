#pragma once

#include <functional>
#include <optional>
#include <string>

namespace movara {

// Reads one environment value; nullopt when it is missing or not valid text.
using LectureEnvironnement = std::function<std::optional<std::string>(const char* nom)>;

std::optional<std::string> lire_variable_systeme(const char* nom);

}  // namespace movara
