/*
 * Implements the socket interface on Winsock for Windows. It covers a TCP listener on every IPv4
 * address, accepted connections turned blocking, blocking and deadline-bound receive and send
 * loops, and a UDP probe that learns the local address routed toward a peer. A Socket owns one
 * descriptor through a validity flag, so moves hand the descriptor over and fermer closes it once.
 * Winsock starts lazily, once per process, at the first socket created or at initialiser_reseau.
 * Operations with a deadline make the socket non-blocking only while they run, through a guard
 * that puts blocking mode back when it leaves scope.
 */
#include "reseau/socket.hpp"

#ifdef _WIN32

#include <winsock2.h>
#include <ws2tcpip.h>
// After Winsock: windows.h must not bring the old winsock.h in first.
#include <process.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "plateforme/texte_systeme.hpp"

namespace movara::reseau {

namespace {

// The system's text for a Winsock error, in UTF-8 (in the language of the installed Windows).
std::string cause(int code = WSAGetLastError()) { return message_systeme(static_cast<unsigned long>(code)); }

// Winsock starts once per process, whichever socket function comes first.
void demarrer_winsock() {
  // call_once makes concurrent first calls from several threads run WSAStartup exactly once; later
  // callers wait until that first call has returned.
  static std::once_flag une_fois;
  std::call_once(une_fois, [] {
    WSADATA donnees{};
    WSAStartup(MAKEWORD(2, 2), &donnees);
  });
}

// Every socket is IPv4 and overlapped; INVALID_SOCKET comes back on failure, and each caller tests
// it before wrapping the handle in a Socket.
SOCKET nouveau_socket(int type, int protocole) {
  demarrer_winsock();
  // Not inherited by programs the process starts (the launcher of files and links).
  return WSASocketW(AF_INET, type, protocole, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

// FIONBIO with 1 makes later calls fail with WSAEWOULDBLOCK instead of waiting, and 0 restores
// waiting. It returns false when ioctlsocket fails, leaving the code in WSAGetLastError for
// cause().
bool mode_non_bloquant(SOCKET descripteur, bool actif) {
  u_long mode = actif ? 1 : 0;
  return ::ioctlsocket(descripteur, FIONBIO, &mode) == 0;
}

// Codes that mean "try again" rather than failure: no data or buffer space yet, an interrupted
// call, or an operation still in progress.
bool passager(int code) { return code == WSAEWOULDBLOCK || code == WSAEINTR || code == WSAEINPROGRESS; }

}  // namespace

// The moved-from socket keeps its descriptor value but loses validity, so its fermer closes
// nothing.
Socket::Socket(Socket&& autre) noexcept : m_descripteur(autre.m_descripteur), m_valide(autre.m_valide) {
  autre.m_valide = false;
}

// Closes the descriptor held so far before taking the other one; the self-move check keeps a
// socket from closing the descriptor it is about to keep.
Socket& Socket::operator=(Socket&& autre) noexcept {
  if (this != &autre) {
    fermer();
    m_descripteur = autre.m_descripteur;
    m_valide = autre.m_valide;
    autre.m_valide = false;
  }
  return *this;
}

// Idempotent: the flag is cleared whether or not a descriptor was open, so a second call does
// nothing.
void Socket::fermer() {
  if (m_valide) ::closesocket(static_cast<SOCKET>(m_descripteur));
  m_valide = false;
}

void initialiser_reseau() { demarrer_winsock(); }

// Listens on every local IPv4 address at the given port. Port 0 lets the system pick one, which
// port_local then reads back. Each failed step returns the system's text for its error.
Resultat<Socket> ecouter_tcp(std::uint16_t port) {
  const SOCKET descripteur = nouveau_socket(SOCK_STREAM, IPPROTO_TCP);
  if (descripteur == INVALID_SOCKET) return Erreur{cause()};
  Socket ecoute(static_cast<Descripteur>(descripteur));
  // SO_REUSEADDR on Windows would let another program bind the same port and take part of the
  // connections; the exclusive use makes a port another program listens on refused, as on POSIX.
  const BOOL oui = TRUE;
  // Set before bind, because this option governs how bind treats a port that is already in use.
  if (::setsockopt(descripteur, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&oui), sizeof oui) !=
      0) {
    return Erreur{cause()};
  }
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_addr.s_addr = htonl(INADDR_ANY);
  adresse.sin_port = htons(port);
  if (::bind(descripteur, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0) return Erreur{cause()};
  // SOMAXCONN leaves the length of the pending-connection queue to the system.
  if (::listen(descripteur, SOMAXCONN) != 0) return Erreur{cause()};
  return ecoute;
}

// Reads back the port actually bound, for example after ecouter_tcp(0); ntohs turns the network
// byte order into a host number.
Resultat<std::uint16_t> port_local(const Socket& socket) {
  sockaddr_in adresse{};
  int taille = sizeof adresse;
  if (::getsockname(static_cast<SOCKET>(socket.descripteur()), reinterpret_cast<sockaddr*>(&adresse), &taille) != 0) {
    return Erreur{cause()};
  }
  return static_cast<std::uint16_t>(ntohs(adresse.sin_port));
}

Resultat<void> rendre_non_bloquant(Socket& socket) {
  if (!mode_non_bloquant(static_cast<SOCKET>(socket.descripteur()), true)) return Erreur{cause()};
  return {};
}

// Polls every descriptor at once for readability, within delai_ms (a negative delay waits without
// limit), and returns one flag per descriptor in the same order. A timeout or a failed poll gives
// all false. A hang-up or an error counts as readable, so the caller's next read reports it.
std::vector<bool> attendre_lisibles(const std::vector<Descripteur>& descripteurs, int delai_ms) {
  std::vector<WSAPOLLFD> attente;
  attente.reserve(descripteurs.size());
  for (const auto descripteur : descripteurs)
    attente.push_back(WSAPOLLFD{static_cast<SOCKET>(descripteur), POLLRDNORM, 0});
  std::vector<bool> pretes(descripteurs.size(), false);
  if (::WSAPoll(attente.data(), static_cast<ULONG>(attente.size()), delai_ms) <= 0) return pretes;
  for (std::size_t i = 0; i < attente.size(); ++i) {
    pretes[i] = (attente[i].revents & (POLLRDNORM | POLLHUP | POLLERR)) != 0;
  }
  return pretes;
}

// Takes one pending connection. aucune means nothing to take now: a non-blocking listener with an
// empty queue, an interrupted call, or a peer already gone. erreur is a real failure. connexion
// carries the socket and the peer's dotted IPv4 text, empty when it cannot be formatted.
Acceptation accepter(const Socket& ecoute) {
  sockaddr_in pair{};
  int taille_pair = sizeof pair;
  const SOCKET descripteur = ::accept(static_cast<SOCKET>(ecoute.descripteur()), reinterpret_cast<sockaddr*>(&pair),
                                      &taille_pair);
  if (descripteur == INVALID_SOCKET) {
    const int code = WSAGetLastError();
    // A peer that gave up between the listen queue and accept is WSAECONNRESET here.
    const bool rien = passager(code) || code == WSAECONNRESET;
    return Acceptation{rien ? Accepte::aucune : Accepte::erreur, Socket(), {}};
  }
  Socket connexion(static_cast<Descripteur>(descripteur));
  // An accepted socket takes the listener's non-blocking mode on Windows: the connection is
  // made blocking, as the interface promises.
  if (!mode_non_bloquant(descripteur, false)) return Acceptation{Accepte::erreur, Socket(), {}};
  // Clears inheritance on the accepted handle, as nouveau_socket does for the sockets it creates;
  // the return value is ignored.
  SetHandleInformation(reinterpret_cast<HANDLE>(descripteur), HANDLE_FLAG_INHERIT, 0);
  // Each reply is written at once (no Nagle wait for the peer's delayed acknowledgement).
  const BOOL oui = TRUE;
  ::setsockopt(descripteur, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&oui), sizeof oui);
  // INET_ADDRSTRLEN holds the longest dotted IPv4 text with its terminator.
  char texte[INET_ADDRSTRLEN] = {};
  std::string adresse;
  if (pair.sin_family == AF_INET && ::inet_ntop(AF_INET, &pair.sin_addr, texte, sizeof texte) != nullptr) {
    adresse = texte;
  }
  return Acceptation{Accepte::connexion, std::move(connexion), std::move(adresse)};
}

// Sets the same receive and send timeout in milliseconds. A zero or negative value becomes 1 ms,
// because 0 for these options means wait without limit. A blocking recv or send that times out
// then fails with an error.
void definir_delais(Socket& connexion, int delai_ms) {
  const DWORD delai = static_cast<DWORD>(std::max(delai_ms, 1));
  const auto descripteur = static_cast<SOCKET>(connexion.descripteur());
  ::setsockopt(descripteur, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&delai), sizeof delai);
  ::setsockopt(descripteur, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&delai), sizeof delai);
}

namespace {

// At most INT_MAX bytes per call: Winsock counts in int.
int borne(std::size_t taille) { return static_cast<int>(std::min<std::size_t>(taille, 1u << 30)); }

}  // namespace

// Blocking receive that retries only on WSAEINTR. It returns the byte count, 0 when the peer
// closed its side, or SOCKET_ERROR (-1) on failure or timeout. At most 2^30 bytes are asked for
// per call.
long recevoir(Socket& connexion, char* tampon, std::size_t taille) {
  while (true) {
    const int lus = ::recv(static_cast<SOCKET>(connexion.descripteur()), tampon, borne(taille), 0);
    if (lus == SOCKET_ERROR && WSAGetLastError() == WSAEINTR) continue;
    return lus;
  }
}

// Loops until every byte is sent, because send may take only part. For example, 10 000 bytes with
// 4 096 accepted leaves 5 904 for the next turn. A zero return, or an error other than WSAEINTR,
// gives false after an unknown part has already gone.
bool envoyer_tout(Socket& connexion, std::string_view octets) {
  while (!octets.empty()) {
    const int envoyes = ::send(static_cast<SOCKET>(connexion.descripteur()), octets.data(), borne(octets.size()), 0);
    if (envoyes == SOCKET_ERROR && WSAGetLastError() == WSAEINTR) continue;
    if (envoyes <= 0) return false;
    octets.remove_prefix(static_cast<std::size_t>(envoyes));
  }
  return true;
}

namespace {

// Milliseconds left before the deadline for WSAPoll; -1 when it has passed.
int reste_ms(Echeance echeance) {
  // The cap of 1 000 000 ms keeps the count within int for WSAPoll. A deadline 250 ms ahead gives
  // 250; one already reached, or less than 1 ms away, gives -1.
  const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(echeance - std::chrono::steady_clock::now());
  if (reste.count() <= 0) return -1;
  return static_cast<int>(std::min<long long>(reste.count(), 1'000'000));
}

// Waits for the events until the deadline; false when it passed or the wait failed.
bool attendre(SOCKET descripteur, short evenements, Echeance echeance) {
  // Recomputes the remaining time on each turn, so a wait cut short by WSAEINTR never runs past
  // the deadline. A poll timeout (0) loops back and then ends on the expired deadline.
  while (true) {
    const int delai = reste_ms(echeance);
    if (delai < 0) return false;
    WSAPOLLFD attente{descripteur, evenements, 0};
    const int pret = ::WSAPoll(&attente, 1, delai);
    if (pret > 0) return true;
    if (pret == SOCKET_ERROR && WSAGetLastError() != WSAEINTR) return false;
  }
}

// Non-blocking for the length of one operation with a deadline (Windows has no per-call
// MSG_DONTWAIT): a send never waits for more buffer space than the system reported.
class NonBloquantLe {
 public:
  // Switches to non-blocking at construction. ok() false means the switch failed, and the
  // destructor then leaves the mode alone.
  explicit NonBloquantLe(SOCKET descripteur) : m_descripteur(descripteur), m_ok(mode_non_bloquant(descripteur, true)) {}
  // Restores blocking mode only if this guard changed it, whichever return leaves the operation.
  ~NonBloquantLe() {
    if (m_ok) mode_non_bloquant(m_descripteur, false);
  }
  // Not copyable, so exactly one guard restores the mode.
  NonBloquantLe(const NonBloquantLe&) = delete;
  NonBloquantLe& operator=(const NonBloquantLe&) = delete;
  bool ok() const { return m_ok; }

 private:
  SOCKET m_descripteur;
  bool m_ok;
};

}  // namespace

// Waits for data until the deadline, then reads. It returns -1 on expiry or failure, 0 when the
// peer closed, else the byte count. A readiness that turns out empty (WSAEWOULDBLOCK) goes back to
// waiting.
long recevoir_avant(Socket& connexion, char* tampon, std::size_t taille, Echeance echeance) {
  const auto descripteur = static_cast<SOCKET>(connexion.descripteur());
  NonBloquantLe mode(descripteur);
  if (!mode.ok()) return -1;
  while (true) {
    if (!attendre(descripteur, POLLRDNORM, echeance)) return -1;
    const int lus = ::recv(descripteur, tampon, borne(taille), 0);
    if (lus == SOCKET_ERROR && passager(WSAGetLastError())) continue;
    return lus;
  }
}

// Same loop as envoyer_tout, but each chunk first waits for send space until the deadline. In
// non-blocking mode send takes only what the buffer holds, so no single call outlasts the
// deadline.
bool envoyer_tout_avant(Socket& connexion, std::string_view octets, Echeance echeance) {
  const auto descripteur = static_cast<SOCKET>(connexion.descripteur());
  NonBloquantLe mode(descripteur);
  if (!mode.ok()) return false;
  while (!octets.empty()) {
    if (!attendre(descripteur, POLLWRNORM, echeance)) return false;
    const int envoyes = ::send(descripteur, octets.data(), borne(octets.size()), 0);
    if (envoyes == SOCKET_ERROR && passager(WSAGetLastError())) continue;
    if (envoyes <= 0) return false;
    octets.remove_prefix(static_cast<std::size_t>(envoyes));
  }
  return true;
}

// Gathers up to 64 non-empty parts per WSASend and consumes the sent count across them. The vector
// is taken by value, so trimming its views leaves the caller's parts untouched. It returns true
// once every part is empty, including for an empty or all-empty list.
bool envoyer_parties_avant(Socket& connexion, std::vector<std::string_view> parties, Echeance echeance) {
  const auto descripteur = static_cast<SOCKET>(connexion.descripteur());
  NonBloquantLe mode(descripteur);
  if (!mode.ok()) return false;
  constexpr std::size_t tampons_max = 64;
  std::size_t premiere = 0;
  while (true) {
    while (premiere < parties.size() && parties[premiere].empty()) ++premiere;
    if (premiere == parties.size()) return true;
    // Checked on every turn, because a successful send does not pass through attendre and would
    // otherwise never see the deadline.
    if (std::chrono::steady_clock::now() >= echeance) return false;
    WSABUF tampons[tampons_max];
    DWORD nombre = 0;
    for (std::size_t i = premiere; i < parties.size() && nombre < tampons_max; ++i) {
      if (parties[i].empty()) continue;
      tampons[nombre].buf = const_cast<char*>(parties[i].data());
      // Each buffer is capped at 2^30 bytes; a longer part simply takes several turns.
      tampons[nombre].len = static_cast<ULONG>(std::min<std::size_t>(parties[i].size(), 1u << 30));
      ++nombre;
    }
    DWORD envoyes = 0;
    // On a transient error it waits for send space and retries; any other error ends with false.
    if (::WSASend(descripteur, tampons, nombre, &envoyes, 0, nullptr, nullptr) == SOCKET_ERROR) {
      if (!passager(WSAGetLastError())) return false;
      if (!attendre(descripteur, POLLWRNORM, echeance)) return false;
      continue;
    }
    // Spreads the sent count over the parts in order. Parts of 5 and 7 bytes with 9 sent leave the
    // first empty and 3 bytes of the second.
    std::size_t reste = envoyes;
    while (reste > 0 && premiere < parties.size()) {
      auto& partie = parties[premiere];
      const std::size_t pris = std::min<std::size_t>(reste, partie.size());
      partie.remove_prefix(pris);
      reste -= pris;
      if (partie.empty()) ++premiere;
    }
  }
}

// Reads only what is already there, without waiting. Nothing yet, a closed peer and an error all
// give 0.
std::size_t essayer_recevoir(Socket& connexion, char* tampon, std::size_t taille) {
  const auto descripteur = static_cast<SOCKET>(connexion.descripteur());
  NonBloquantLe mode(descripteur);
  if (!mode.ok()) return 0;
  const int lus = ::recv(descripteur, tampon, borne(taille), 0);
  return lus > 0 ? static_cast<std::size_t>(lus) : 0;
}

// One non-blocking WSASend of the first 64 non-empty parts. It returns the bytes taken, or 0 when
// nothing could be sent or on error; the caller advances its own parts.
std::size_t essayer_envoyer_parties(Socket& connexion, const std::vector<std::string_view>& parties) {
  const auto descripteur = static_cast<SOCKET>(connexion.descripteur());
  constexpr std::size_t tampons_max = 64;
  WSABUF tampons[tampons_max];
  DWORD nombre = 0;
  for (const auto partie : parties) {
    if (nombre == tampons_max) break;
    if (partie.empty()) continue;
    tampons[nombre].buf = const_cast<char*>(partie.data());
    tampons[nombre].len = static_cast<ULONG>(std::min<std::size_t>(partie.size(), 1u << 30));
    ++nombre;
  }
  // With nothing to send, the socket's mode is never touched.
  if (nombre == 0) return 0;
  NonBloquantLe mode(descripteur);
  if (!mode.ok()) return 0;
  DWORD envoyes = 0;
  if (::WSASend(descripteur, tampons, nombre, &envoyes, 0, nullptr, nullptr) == SOCKET_ERROR) return 0;
  return envoyes;
}

// Meant to be called from a thread other than the one using the socket. Shutting both directions
// makes pending and later operations fail, while the socket stays open until its owner closes it.
void interrompre(Descripteur descripteur) {
  const auto socket = static_cast<SOCKET>(descripteur);
  ::shutdown(socket, SD_BOTH);
  // A receive or send blocked in another thread returns at once.
  CancelIoEx(reinterpret_cast<HANDLE>(socket), nullptr);
}

// Graceful close. After shutting the send side, it reads and drops what the peer still sends, up
// to about vidange_max bytes and without waiting, then closes. Reading that data first makes it
// less likely that leftover unread input turns the close into a reset for the peer.
void terminer(Socket& connexion, std::size_t vidange_max) {
  const auto descripteur = static_cast<SOCKET>(connexion.descripteur());
  ::shutdown(descripteur, SD_SEND);
  if (mode_non_bloquant(descripteur, true)) {
    char tampon[4096];
    std::size_t vidange = 0;
    // Stops at the first empty read, error or WSAEWOULDBLOCK; the total may pass vidange_max by up
    // to one 4096-byte read.
    while (vidange < vidange_max) {
      const int lus = ::recv(descripteur, tampon, sizeof tampon, 0);
      if (lus <= 0) break;
      vidange += static_cast<std::size_t>(lus);
    }
  }
  connexion.fermer();
}

// Learns which local IPv4 address the system routes toward ip:port. Connecting a UDP socket sends
// nothing but fixes a route, and getsockname then reports the source address chosen. It returns
// nullopt for an ip that is not dotted IPv4 or for any failed step.
std::optional<std::string> adresse_locale_vers(const char* ip, std::uint16_t port) {
  const SOCKET descripteur = nouveau_socket(SOCK_DGRAM, IPPROTO_UDP);
  if (descripteur == INVALID_SOCKET) return std::nullopt;
  Socket sonde(static_cast<Descripteur>(descripteur));
  sockaddr_in locale{};
  locale.sin_family = AF_INET;
  locale.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(descripteur, reinterpret_cast<sockaddr*>(&locale), sizeof locale) != 0) return std::nullopt;
  sockaddr_in distante{};
  distante.sin_family = AF_INET;
  distante.sin_port = htons(port);
  if (::inet_pton(AF_INET, ip, &distante.sin_addr) != 1) return std::nullopt;
  if (::connect(descripteur, reinterpret_cast<sockaddr*>(&distante), sizeof distante) != 0) return std::nullopt;
  sockaddr_in choisie{};
  int taille = sizeof choisie;
  if (::getsockname(descripteur, reinterpret_cast<sockaddr*>(&choisie), &taille) != 0) return std::nullopt;
  char texte[INET_ADDRSTRLEN] = {};
  if (::inet_ntop(AF_INET, &choisie.sin_addr, texte, sizeof texte) == nullptr) return std::nullopt;
  return std::string(texte);
}

// Blocking connect to a dotted IPv4 address. Text that inet_pton rejects gives the fixed message
// rather than a system one.
Resultat<Socket> connecter_tcp(const char* ip, std::uint16_t port) {
  const SOCKET descripteur = nouveau_socket(SOCK_STREAM, IPPROTO_TCP);
  if (descripteur == INVALID_SOCKET) return Erreur{cause()};
  Socket connexion(static_cast<Descripteur>(descripteur));
  sockaddr_in distante{};
  distante.sin_family = AF_INET;
  distante.sin_port = htons(port);
  if (::inet_pton(AF_INET, ip, &distante.sin_addr) != 1) return Erreur{"adresse invalide"};
  if (::connect(descripteur, reinterpret_cast<sockaddr*>(&distante), sizeof distante) != 0) return Erreur{cause()};
  return connexion;
}

// Starts a thread that runs travail and is never joined. The task goes to the thread as a raw
// pointer; the entry point takes ownership and deletes it after running. If the start fails, the
// unique_ptr still owns the task and frees it.
bool lancer_thread_detache(std::size_t taille_pile, std::function<void()> travail) {
  auto tache = std::make_unique<std::function<void()>>(std::move(travail));
  auto point_entree = [](void* donnees) -> unsigned {
    std::unique_ptr<std::function<void()>> a_faire(static_cast<std::function<void()>*>(donnees));
    (*a_faire)();
    return 0;
  };
  // The size is the stack's reservation, as with a POSIX thread's stack size.
  const auto poignee = _beginthreadex(nullptr, static_cast<unsigned>(taille_pile), point_entree, tache.get(),
                                      STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (poignee == 0) return false;
  // Released only once the thread exists, since from here on its entry point owns the task.
  tache.release();
  // Closing the handle detaches the thread, which keeps running to its end.
  CloseHandle(reinterpret_cast<HANDLE>(poignee));
  return true;
}

}  // namespace movara::reseau

#endif
