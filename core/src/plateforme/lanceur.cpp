#include "plateforme/lanceur.hpp"

#ifdef _WIN32
#include <windows.h>
// After windows.h.
#include <objbase.h>
#include <shellapi.h>

#include "plateforme/texte_systeme.hpp"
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
// COM for the length of one call on the calling thread, as the shell's handlers need it;
// a thread already in COM (another mode) keeps its own.
class ComSurCeThread {
 public:
  ComSurCeThread() : m_resultat(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComSurCeThread() {
    if (SUCCEEDED(m_resultat)) CoUninitialize();
  }
  ComSurCeThread(const ComSurCeThread&) = delete;
  ComSurCeThread& operator=(const ComSurCeThread&) = delete;

 private:
  HRESULT m_resultat;
};

// The shell's "open" verb on the path or link, UTF-16 at the boundary; no command interpreter
// and no console, so "&" or "%" in a link stay part of it. No dialog: failures come back as text.
class LanceurWindows final : public Lanceur {
 public:
  Resultat<void> ouvrir(const std::string& cible) override {
    if (cible.empty()) return Erreur{"cible vide"};
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, cible.data(), static_cast<int>(cible.size()), nullptr, 0) <=
        0) {
      return Erreur{"texte UTF-8 invalide"};
    }
    const std::wstring large = large_depuis_utf8(cible);
    ComSurCeThread com;
    SHELLEXECUTEINFOW demande{};
    demande.cbSize = sizeof demande;
    demande.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    demande.lpVerb = L"open";
    demande.lpFile = large.c_str();
    demande.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&demande)) return Erreur{message_systeme(GetLastError())};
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
