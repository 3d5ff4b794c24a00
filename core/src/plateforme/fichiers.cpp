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
#include <fcntl.h>
#include <unistd.h>
#endif

#include "commun/limites.hpp"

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

#ifndef _WIN32
// The folder's entry for the renamed file reaches the disk.
void synchroniser_dossier(const fs::path& dossier) {
  const int descripteur = ::open(dossier.empty() ? "." : dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descripteur < 0) return;
  ::fsync(descripteur);
  ::close(descripteur);
}
#endif

}  // namespace

void creer_dossier_prive(const fs::path& dossier) {
  std::error_code ignore;
  fs::create_directories(dossier, ignore);
#ifndef _WIN32
  fs::permissions(dossier, fs::perms::owner_all, fs::perm_options::replace, ignore);
#endif
}

Resultat<void> ecrire_fichier_atomique(const fs::path& cible, std::string_view octets, Acces acces) {
  fs::path temporaire = cible;
  temporaire += ".tmp-" + suffixe_aleatoire();

#ifdef _WIN32
  (void)acces;
  // The wide-character call: the user's folder may hold letters outside the ANSI code page.
  std::FILE* fichier = _wfopen(temporaire.c_str(), L"wb");
#else
  // Created with its final mode: a private file is never readable by others, not even briefly.
  const int descripteur = ::open(temporaire.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                 acces == Acces::prive ? 0600 : 0666);
  std::FILE* fichier = descripteur < 0 ? nullptr : ::fdopen(descripteur, "wb");
  if (descripteur >= 0 && fichier == nullptr) {
    const int erreur = errno;
    ::close(descripteur);
    ::unlink(temporaire.c_str());
    return Erreur{std::strerror(erreur)};
  }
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
  // Replaces the target in one step, and returns once the rename itself is on the disk. A
  // target held open by another program for a moment is tried again a little later.
  bool remplace = false;
  DWORD erreur = 0;
  for (int essai = 0; !remplace; ++essai) {
    remplace = MoveFileExW(temporaire.c_str(), cible.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (remplace) break;
    erreur = GetLastError();
    const bool passager = erreur == ERROR_SHARING_VIOLATION || erreur == ERROR_LOCK_VIOLATION ||
                          erreur == ERROR_ACCESS_DENIED;
    if (!passager || essai + 1 >= limites::essais_remplacement_fichier) break;
    Sleep(static_cast<DWORD>(limites::pause_remplacement_fichier_ms));
  }
  if (!remplace) {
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
  synchroniser_dossier(cible.parent_path());
#endif
  return {};
}

}  // namespace movara
