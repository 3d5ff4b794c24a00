#pragma once
// Another process for tests that need one: this same test program started again, running only
// the tests of a filter, with one environment value set. Killed when the object goes.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
// After Winsock.
#include <windows.h>
#else
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
extern char** environ;
#endif

#include "plateforme/texte_systeme.hpp"

class AutreProgramme {
 public:
  AutreProgramme(const std::string& filtre, const char* nom, const std::string& valeur) {
    const std::string argument = "--gtest_filter=" + filtre;
#ifdef _WIN32
    wchar_t soi[MAX_PATH * 4] = {};
    GetModuleFileNameW(nullptr, soi, static_cast<DWORD>(std::size(soi)));
    SetEnvironmentVariableW(movara::large_depuis_utf8(nom).c_str(), movara::large_depuis_utf8(valeur).c_str());
    std::wstring ligne = L"\"" + std::wstring(soi) + L"\" " + movara::large_depuis_utf8(argument);
    STARTUPINFOW demarrage{};
    demarrage.cb = sizeof demarrage;
    m_lance = CreateProcessW(soi, ligne.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &demarrage,
                             &m_processus) != 0;
    SetEnvironmentVariableW(movara::large_depuis_utf8(nom).c_str(), nullptr);
#else
    const std::string soi = std::filesystem::read_symlink("/proc/self/exe").string();
    setenv(nom, valeur.c_str(), 1);
    std::vector<char*> arguments{const_cast<char*>(soi.c_str()), const_cast<char*>(argument.c_str()), nullptr};
    m_lance = posix_spawn(&m_pid, soi.c_str(), nullptr, nullptr, arguments.data(), environ) == 0;
    unsetenv(nom);
#endif
  }
  ~AutreProgramme() {
    if (!m_lance) return;
#ifdef _WIN32
    TerminateProcess(m_processus.hProcess, 1);
    WaitForSingleObject(m_processus.hProcess, 10'000);
    CloseHandle(m_processus.hThread);
    CloseHandle(m_processus.hProcess);
#else
    kill(m_pid, SIGKILL);
    int statut = 0;
    waitpid(m_pid, &statut, 0);
#endif
  }
  AutreProgramme(const AutreProgramme&) = delete;
  AutreProgramme& operator=(const AutreProgramme&) = delete;
  bool lance() const { return m_lance; }

 private:
  bool m_lance = false;
#ifdef _WIN32
  PROCESS_INFORMATION m_processus{};
#else
  pid_t m_pid = 0;
#endif
};

// What a careless program does: listens on the port with SO_REUSEADDR (which, on Windows, would
// let a second program that also asks for it bind the same port), then holds it until the
// process is killed. Returns only when it could not listen (false).
inline bool tenir_port_avec_reutilisation(std::uint16_t port) {
#ifdef _WIN32
  WSADATA donnees{};
  WSAStartup(MAKEWORD(2, 2), &donnees);
  const SOCKET ecoute = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (ecoute == INVALID_SOCKET) return false;
  const BOOL oui = TRUE;
  ::setsockopt(ecoute, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&oui), sizeof oui);
#else
  const int ecoute = ::socket(AF_INET, SOCK_STREAM, 0);
  if (ecoute < 0) return false;
  const int oui = 1;
  ::setsockopt(ecoute, SOL_SOCKET, SO_REUSEADDR, &oui, sizeof oui);
#endif
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_addr.s_addr = htonl(INADDR_ANY);
  adresse.sin_port = htons(port);
  if (::bind(ecoute, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0) return false;
  if (::listen(ecoute, 16) != 0) return false;
  while (true) std::this_thread::sleep_for(std::chrono::seconds(1));
}
