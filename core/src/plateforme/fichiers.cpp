#include "plateforme/fichiers.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include "plateforme/texte_systeme.hpp"
#else
#include <unistd.h>
#endif

namespace movara {

namespace fs = std::filesystem;

namespace {

std::string suffixe_aleatoire() {
  std::random_device source;
  std::uniform_int_distribution<unsigned> chiffre(0, 15);
  std::string suffixe;
  for (int i = 0; i < 8; ++i) suffixe += "0123456789abcdef"[chiffre(source)];
  return suffixe;
}

}  // namespace

Resultat<void> ecrire_fichier_atomique(const fs::path& cible, std::string_view octets) {
  fs::path temporaire = cible;
  temporaire += ".tmp-" + suffixe_aleatoire();

#ifdef _WIN32
  // The wide-character call: the user's folder may hold letters outside the ANSI code page.
  std::FILE* fichier = _wfopen(temporaire.c_str(), L"wb");
#else
  std::FILE* fichier = std::fopen(temporaire.c_str(), "wb");
#endif
  if (fichier == nullptr) return Erreur{std::strerror(errno)};
  // Flushed to the disk before the rename: power cuts are frequent where the program runs.
  const bool ecrit = std::fwrite(octets.data(), 1, octets.size(), fichier) == octets.size() &&
                     std::fflush(fichier) == 0 &&
#ifdef _WIN32
                     _commit(_fileno(fichier)) == 0;
#else
                     fsync(fileno(fichier)) == 0;
#endif
  const int erreur_ecriture = errno;
  const bool ferme = std::fclose(fichier) == 0;
  if (!ecrit || !ferme) {
    std::error_code ignore;
    fs::remove(temporaire, ignore);
    return Erreur{std::strerror(ecrit ? errno : erreur_ecriture)};
  }

#ifdef _WIN32
  // Replaces the target in one step, and returns once the rename itself is on the disk.
  if (!MoveFileExW(temporaire.c_str(), cible.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const auto erreur = GetLastError();
    std::error_code ignore;
    fs::remove(temporaire, ignore);
    return Erreur{message_systeme(erreur)};
  }
#else
  std::error_code code;
  fs::rename(temporaire, cible, code);
  if (code) {
    std::error_code ignore;
    fs::remove(temporaire, ignore);
    return Erreur{code.message()};
  }
#endif
  return {};
}

}  // namespace movara
