/*
 * Reads one environment variable as UTF-8 text. On Windows it reads the wide-character environment
 * and converts the value to UTF-8; elsewhere it copies the value from getenv.
 */
#include "plateforme/environnement.hpp"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace movara {

std::optional<std::string> lire_variable_systeme(const char* nom) {
#ifdef _WIN32
  // Each byte of the name becomes one wide character, so the name is taken as plain ASCII.
  std::wstring nom_large(nom, nom + std::char_traits<char>::length(nom));
  const wchar_t* valeur = _wgetenv(nom_large.c_str());
  if (valeur == nullptr) return std::nullopt;
  const int taille = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, valeur, -1, nullptr, 0, nullptr, nullptr);
  if (taille <= 0) return std::nullopt;
  // With the length -1 the count includes the final null, so "abc" gives 4 and the string holds 3
  // characters.
  std::string texte(static_cast<std::size_t>(taille - 1), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, valeur, -1, texte.data(), taille, nullptr, nullptr);
  return texte;
#else
  const char* valeur = std::getenv(nom);
  if (valeur == nullptr) return std::nullopt;
  return std::string(valeur);
#endif
}

}  // namespace movara
