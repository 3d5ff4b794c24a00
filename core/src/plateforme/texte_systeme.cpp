/*
 * Converts between the program's UTF-8 text and the forms the system uses for paths and wide
 * characters, and turns Windows error codes into UTF-8 messages. Paths pass through char8_t views
 * so their bytes are read as UTF-8. Each Windows conversion first measures its output, then fills
 * a buffer of exactly that size. message_systeme relies on utf8_depuis_large for its text.
 */
#include "plateforme/texte_systeme.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace movara {

std::filesystem::path chemin_utf8(std::string_view texte) {
  // The reinterpret only relabels the same bytes as char8_t, which makes std::filesystem read them
  // as UTF-8.
  return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(texte.data()), texte.size()));
}

std::string texte_chemin(const std::filesystem::path& chemin) {
  const std::u8string texte = chemin.u8string();
  return std::string(reinterpret_cast<const char*>(texte.data()), texte.size());
}

#ifdef _WIN32

std::wstring large_depuis_utf8(std::string_view texte) {
  if (texte.empty()) return {};
  // Explicit lengths leave out any terminator, so the first call gives the exact character count
  // and the second fills the string to that size.
  const int taille = MultiByteToWideChar(CP_UTF8, 0, texte.data(), static_cast<int>(texte.size()), nullptr, 0);
  if (taille <= 0) return {};
  std::wstring large(static_cast<std::size_t>(taille), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, texte.data(), static_cast<int>(texte.size()), large.data(), taille);
  return large;
}

std::string utf8_depuis_large(std::wstring_view texte) {
  if (texte.empty()) return {};
  const int taille = WideCharToMultiByte(CP_UTF8, 0, texte.data(), static_cast<int>(texte.size()), nullptr, 0, nullptr,
                                         nullptr);
  if (taille <= 0) return {};
  std::string etroit(static_cast<std::size_t>(taille), '\0');
  WideCharToMultiByte(CP_UTF8, 0, texte.data(), static_cast<int>(texte.size()), etroit.data(), taille, nullptr,
                      nullptr);
  return etroit;
}

std::string message_systeme(unsigned long code) {
  wchar_t* message = nullptr;
  const DWORD taille = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  // A failed FormatMessageW leaves the text empty; the buffer it allocated is released with
  // LocalFree either way.
  std::string texte = taille > 0 && message != nullptr ? utf8_depuis_large(std::wstring_view(message, taille)) : "";
  if (message != nullptr) LocalFree(message);
  // Trailing line breaks, spaces and full stops are stripped, so "Access is denied.\r\n" becomes
  // "Access is denied".
  while (!texte.empty() &&
         (texte.back() == '\n' || texte.back() == '\r' || texte.back() == ' ' || texte.back() == '.')) {
    texte.pop_back();
  }
  // An unknown code still yields readable text, e.g. "erreur système 1234".
  if (texte.empty()) texte = "erreur système " + std::to_string(code);
  return texte;
}

#endif

}  // namespace movara
