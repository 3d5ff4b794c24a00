#include "plateforme/lanceur.hpp"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <cstring>
#include <thread>
#include <vector>
extern char** environ;
#endif

namespace movara {

namespace {

#ifdef _WIN32
class LanceurWindows final : public Lanceur {
 public:
  Resultat<void> ouvrir(const std::string& cible) override {
    const int taille = MultiByteToWideChar(CP_UTF8, 0, cible.c_str(), -1, nullptr, 0);
    std::wstring large(static_cast<std::size_t>(taille > 0 ? taille : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, cible.c_str(), -1, large.data(), taille);
    const auto code = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", large.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (code <= 32) return Erreur{"ShellExecute a échoué (code " + std::to_string(code) + ")"};
    return {};
  }
};
#else
class LanceurXdg final : public Lanceur {
 public:
  Resultat<void> ouvrir(const std::string& cible) override {
    std::string programme = "xdg-open";
    std::vector<char*> arguments{programme.data(), const_cast<char*>(cible.c_str()), nullptr};
    pid_t pid = 0;
    const int erreur = posix_spawnp(&pid, programme.c_str(), nullptr, nullptr, arguments.data(), environ);
    if (erreur != 0) return Erreur{std::strerror(erreur)};
    // Reap the child in the background: the caller does not wait for the program.
    std::thread([pid] {
      int statut = 0;
      waitpid(pid, &statut, 0);
    }).detach();
    return {};
  }
};
#endif

}  // namespace

std::shared_ptr<Lanceur> lanceur_systeme() {
#ifdef _WIN32
  return std::make_shared<LanceurWindows>();
#else
  return std::make_shared<LanceurXdg>();
#endif
}

}  // namespace movara
