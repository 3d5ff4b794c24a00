#include "plateforme/lanceur.hpp"

#ifdef _WIN32
#include <shellapi.h>
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <chrono>
#include <cstring>
#include <string>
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
  // xdg-open returns once it has handed the target over (or failed to): its exit status is
  // awaited briefly so that "no program for this" is reported and the interface can fall back.
  // One still running after the wait counts as launched; it is reaped in the background.
  Resultat<void> ouvrir(const std::string& cible) override {
    std::string programme = "xdg-open";
    std::vector<char*> arguments{programme.data(), const_cast<char*>(cible.c_str()), nullptr};
    pid_t pid = 0;
    const int erreur = posix_spawnp(&pid, programme.c_str(), nullptr, nullptr, arguments.data(), environ);
    if (erreur != 0) return Erreur{std::strerror(erreur)};
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < limite) {
      int statut = 0;
      const pid_t fini = waitpid(pid, &statut, WNOHANG);
      if (fini == pid) {
        if (WIFEXITED(statut) && WEXITSTATUS(statut) == 0) return {};
        return Erreur{"xdg-open a échoué (code " + std::to_string(WIFEXITED(statut) ? WEXITSTATUS(statut) : -1) + ")"};
      }
      if (fini < 0) return {};
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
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
