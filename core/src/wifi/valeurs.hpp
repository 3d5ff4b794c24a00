#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// Reading members of JSON values that come from outside, without ever throwing.
namespace movara::wifi {

using json = nlohmann::json;

// The member as text; empty when missing or not a text.
inline std::string texte_membre(const json& objet, const char* nom) {
  if (!objet.is_object()) return {};
  const auto trouve = objet.find(nom);
  if (trouve == objet.end() || !trouve->is_string()) return {};
  return trouve->get<std::string>();
}

// Only the JSON value true counts.
inline bool vrai_membre(const json& objet, const char* nom) {
  if (!objet.is_object()) return false;
  const auto trouve = objet.find(nom);
  return trouve != objet.end() && trouve->is_boolean() && trouve->get<bool>();
}

inline std::optional<std::uint64_t> entier_non_negatif(const json& valeur) {
  if (valeur.is_number_unsigned()) return valeur.get<std::uint64_t>();
  if (valeur.is_number_integer() && valeur.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(valeur.get<std::int64_t>());
  }
  return std::nullopt;
}

inline std::optional<std::uint64_t> entier_membre(const json& objet, const char* nom) {
  if (!objet.is_object()) return std::nullopt;
  const auto trouve = objet.find(nom);
  if (trouve == objet.end()) return std::nullopt;
  return entier_non_negatif(*trouve);
}

}  // namespace movara::wifi
