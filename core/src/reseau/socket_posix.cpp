/*
 * Implements the socket interface on POSIX with direct system calls, keeping each descriptor in a
 * Socket that closes it on destruction and hands it over on move. A listener from ecouter_tcp
 * yields connections through accepter, and those connections stay blocking. They are read and
 * written either with plain calls bounded by the socket time-outs from definir_delais, or with
 * MSG_DONTWAIT tries plus poll, bounded by an Echeance. Every send passes sans_signal. terminer
 * closes a served connection, while interrompre only shuts one down from another thread.
 */
#include "reseau/socket.hpp"

#ifndef _WIN32

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace movara::reseau {

namespace {

// Reads errno, so it must run right after the failing call, before anything else can change errno.
std::string cause() { return std::strerror(errno); }

#ifdef MSG_NOSIGNAL
// Where the flag is missing it is 0, and a send to a peer that has closed may raise SIGPIPE
// instead of returning an error.
constexpr int sans_signal = MSG_NOSIGNAL;
#else
constexpr int sans_signal = 0;
#endif

}  // namespace

// Only the source's validity flag changes; its descriptor number remains, but fermer no longer
// closes it, so exactly one Socket owns the descriptor.
Socket::Socket(Socket&& autre) noexcept : m_descripteur(autre.m_descripteur), m_valide(autre.m_valide) {
  autre.m_valide = false;
}

Socket& Socket::operator=(Socket&& autre) noexcept {
  if (this != &autre) {
    // The descriptor held until now is closed first; the self-check keeps a self-move from closing
    // the descriptor it is about to keep.
    fermer();
    m_descripteur = autre.m_descripteur;
    m_valide = autre.m_valide;
    autre.m_valide = false;
  }
  return *this;
}

void Socket::fermer() {
  if (m_valide) ::close(m_descripteur);
  m_valide = false;
}

void initialiser_reseau() {}

Resultat<Socket> ecouter_tcp(std::uint16_t port) {
  const int descripteur = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (descripteur < 0) return Erreur{cause()};
  // Wrapped at once, so each early return below closes the descriptor.
  Socket ecoute(descripteur);
  // Connections the server closed linger in TIME_WAIT; a restart must still get its port.
  // (A port that another program listens on stays refused.)
  const int oui = 1;
  ::setsockopt(descripteur, SOL_SOCKET, SO_REUSEADDR, &oui, sizeof oui);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  // INADDR_ANY covers every local IPv4 interface; with port 0 the system picks a free port, which
  // port_local reads back.
  adresse.sin_addr.s_addr = htonl(INADDR_ANY);
  adresse.sin_port = htons(port);
  if (::bind(descripteur, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0) return Erreur{cause()};
  if (::listen(descripteur, SOMAXCONN) != 0) return Erreur{cause()};
  return ecoute;
}

Resultat<std::uint16_t> port_local(const Socket& socket) {
  sockaddr_in adresse{};
  socklen_t taille = sizeof adresse;
  if (::getsockname(socket.descripteur(), reinterpret_cast<sockaddr*>(&adresse), &taille) != 0) {
    return Erreur{cause()};
  }
  return static_cast<std::uint16_t>(ntohs(adresse.sin_port));
}

Resultat<void> rendre_non_bloquant(Socket& socket) {
  const int drapeaux = ::fcntl(socket.descripteur(), F_GETFL, 0);
  // The current flags are kept and only O_NONBLOCK is added.
  if (drapeaux < 0 || ::fcntl(socket.descripteur(), F_SETFL, drapeaux | O_NONBLOCK) != 0) return Erreur{cause()};
  return {};
}

std::vector<bool> attendre_lisibles(const std::vector<Descripteur>& descripteurs, int delai_ms) {
  std::vector<pollfd> attente;
  attente.reserve(descripteurs.size());
  // One pollfd per descriptor in the same order, so entry i of the result answers descriptors[i].
  for (const auto descripteur : descripteurs) attente.push_back(pollfd{descripteur, POLLIN, 0});
  std::vector<bool> pretes(descripteurs.size(), false);
  // A time-out (0) or a failed poll (negative, including one cut by a signal) gives all false.
  if (::poll(attente.data(), attente.size(), delai_ms) <= 0) return pretes;
  // POLLHUP and POLLERR count as readable, so a closed or failed connection is reported and its
  // next read returns 0 or an error.
  for (std::size_t i = 0; i < attente.size(); ++i) pretes[i] = (attente[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  return pretes;
}

Acceptation accepter(const Socket& ecoute) {
  sockaddr_in pair{};
  socklen_t taille_pair = sizeof pair;
  const int descripteur = ::accept4(ecoute.descripteur(), reinterpret_cast<sockaddr*>(&pair), &taille_pair,
                                    SOCK_CLOEXEC);
  if (descripteur < 0) {
    // These mean no connection was waiting, or the waiting one went away before it was taken; only
    // other errors are reported as erreur.
    const bool rien = errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED;
    return Acceptation{rien ? Accepte::aucune : Accepte::erreur, Socket(), {}};
  }
  // accept4 without SOCK_NONBLOCK gives a blocking connection whatever the listener's mode.
  // Each reply is written at once: waiting for the peer's acknowledgement before its last
  // segment (Nagle) would only add the peer's delayed-ACK time to every large reply.
  const int oui = 1;
  ::setsockopt(descripteur, IPPROTO_TCP, TCP_NODELAY, &oui, sizeof oui);
  char texte[INET_ADDRSTRLEN] = {};
  std::string adresse;
  // The address stays empty when the peer is not IPv4 or the conversion fails.
  if (pair.sin_family == AF_INET && ::inet_ntop(AF_INET, &pair.sin_addr, texte, sizeof texte) != nullptr) {
    adresse = texte;
  }
  return Acceptation{Accepte::connexion, Socket(descripteur), std::move(adresse)};
}

void definir_delais(Socket& connexion, int delai_ms) {
  timeval delai{};
  // E.g. 2500 ms gives 2 s and 500000 µs; the same time-out bounds each blocking recv and each
  // blocking send.
  delai.tv_sec = delai_ms / 1000;
  delai.tv_usec = (delai_ms % 1000) * 1000;
  ::setsockopt(connexion.descripteur(), SOL_SOCKET, SO_RCVTIMEO, &delai, sizeof delai);
  ::setsockopt(connexion.descripteur(), SOL_SOCKET, SO_SNDTIMEO, &delai, sizeof delai);
}

long recevoir(Socket& connexion, char* tampon, std::size_t taille) {
  while (true) {
    const auto lus = ::recv(connexion.descripteur(), tampon, taille, 0);
    // A read cut by a signal is tried again; any other result, including a time-out set by
    // definir_delais, is returned as is.
    if (lus < 0 && errno == EINTR) continue;
    return static_cast<long>(lus);
  }
}

bool envoyer_tout(Socket& connexion, std::string_view octets) {
  while (!octets.empty()) {
    // send may take fewer bytes than offered; the loop moves past what left and sends the rest.
    const auto envoyes = ::send(connexion.descripteur(), octets.data(), octets.size(), sans_signal);
    if (envoyes < 0 && errno == EINTR) continue;
    // 0 or an error other than EINTR ends the attempt; bytes already sent stay sent.
    if (envoyes <= 0) return false;
    octets.remove_prefix(static_cast<std::size_t>(envoyes));
  }
  return true;
}

namespace {

// Milliseconds left before the deadline for poll; -1 when it has passed.
int reste_ms(Echeance echeance) {
  // duration_cast truncates: a deadline 250.7 ms away gives 250, and one under 1 ms away gives 0,
  // then -1.
  const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(echeance - std::chrono::steady_clock::now());
  if (reste.count() <= 0) return -1;
  // The cap of 1000 s keeps the count within int; a longer wait simply loops and measures again.
  return static_cast<int>(std::min<long long>(reste.count(), 1'000'000));
}

// Waits for the events until the deadline; false when it passed or the wait failed.
bool attendre(const Socket& connexion, short evenements, Echeance echeance) {
  // The remaining time is measured again on each turn, so a wait cut by a signal never runs past
  // the deadline.
  while (true) {
    const int delai = reste_ms(echeance);
    if (delai < 0) return false;
    pollfd attente{connexion.descripteur(), evenements, 0};
    const int pret = ::poll(&attente, 1, delai);
    // Any event counts, including POLLHUP or POLLERR, which poll reports unasked; the next recv or
    // send then meets the cause.
    if (pret > 0) return true;
    if (pret < 0 && errno != EINTR) return false;
  }
}

}  // namespace

long recevoir_avant(Socket& connexion, char* tampon, std::size_t taille, Echeance echeance) {
  // Tried first: most requests are already there, and a poll per read costs a system call.
  while (true) {
    // MSG_DONTWAIT makes this one call non-blocking without changing the blocking mode the
    // connection got from accepter.
    const auto lus = ::recv(connexion.descripteur(), tampon, taille, MSG_DONTWAIT);
    if (lus < 0 && errno == EINTR) continue;
    if (lus < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Nothing there yet: waits for data until the deadline and then tries again; a passed
      // deadline returns -1, the same as an error.
      if (!attendre(connexion, POLLIN, echeance)) return -1;
      continue;
    }
    return static_cast<long>(lus);
  }
}

// The parts are taken by value, so trimming them as bytes leave does not touch the caller's views.
bool envoyer_parties_avant(Socket& connexion, std::vector<std::string_view> parties, Echeance echeance) {
  // At most 64 parts go into one sendmsg; later parts follow on later turns.
  constexpr std::size_t vecteurs_max = 64;
  // premiere indexes the first part not fully sent; empty parts are skipped before each turn, so a
  // list of only empty parts returns true with no system call.
  std::size_t premiere = 0;
  while (true) {
    while (premiere < parties.size() && parties[premiere].empty()) ++premiere;
    if (premiere == parties.size()) return true;
    // Checked before each send, because a peer that keeps taking a few bytes would otherwise never
    // reach the deadline checks inside attendre.
    if (std::chrono::steady_clock::now() >= echeance) return false;
    iovec vecteurs[vecteurs_max];
    std::size_t nombre = 0;
    for (std::size_t i = premiere; i < parties.size() && nombre < vecteurs_max; ++i) {
      if (parties[i].empty()) continue;
      vecteurs[nombre++] = iovec{const_cast<char*>(parties[i].data()), parties[i].size()};
    }
    msghdr message{};
    message.msg_iov = vecteurs;
    message.msg_iovlen = nombre;
    const auto envoyes = ::sendmsg(connexion.descripteur(), &message, sans_signal | MSG_DONTWAIT);
    if (envoyes < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
      if (!attendre(connexion, POLLOUT, echeance)) return false;
      continue;
    }
    // The count sent is spread across the parts in order: parts of 10 and 20 bytes with 15 sent
    // empty the first, move premiere past it, and leave the last 15 bytes of the second.
    auto reste = static_cast<std::size_t>(envoyes);
    while (reste > 0 && premiere < parties.size()) {
      auto& partie = parties[premiere];
      const std::size_t pris = std::min(reste, partie.size());
      partie.remove_prefix(pris);
      reste -= pris;
      if (partie.empty()) ++premiere;
    }
  }
}

bool envoyer_tout_avant(Socket& connexion, std::string_view octets, Echeance echeance) {
  while (!octets.empty()) {
    // Polls before every send, then sends without waiting.
    if (!attendre(connexion, POLLOUT, echeance)) return false;
    const auto envoyes = ::send(connexion.descripteur(), octets.data(), octets.size(), sans_signal | MSG_DONTWAIT);
    // EAGAIN right after a ready poll only loops back to wait; the deadline still bounds the loop.
    if (envoyes < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (envoyes <= 0) return false;
    octets.remove_prefix(static_cast<std::size_t>(envoyes));
  }
  return true;
}

// No data, a closed peer and an error all give 0, so this value alone cannot tell them apart.
std::size_t essayer_recevoir(Socket& connexion, char* tampon, std::size_t taille) {
  while (true) {
    const auto lus = ::recv(connexion.descripteur(), tampon, taille, MSG_DONTWAIT);
    if (lus < 0 && errno == EINTR) continue;
    return lus > 0 ? static_cast<std::size_t>(lus) : 0;
  }
}

std::size_t essayer_envoyer_parties(Socket& connexion, const std::vector<std::string_view>& parties) {
  constexpr std::size_t vecteurs_max = 64;
  iovec vecteurs[vecteurs_max];
  std::size_t nombre = 0;
  // Empty parts are skipped and only the first 64 non-empty ones are offered, so the result may
  // cover fewer bytes than all the parts.
  for (const auto partie : parties) {
    if (nombre == vecteurs_max) break;
    if (!partie.empty()) vecteurs[nombre++] = iovec{const_cast<char*>(partie.data()), partie.size()};
  }
  if (nombre == 0) return 0;
  msghdr message{};
  message.msg_iov = vecteurs;
  message.msg_iovlen = nombre;
  while (true) {
    // One gathered non-blocking write; a partial count is returned as is, and the caller maps it
    // onto the parts in order.
    const auto envoyes = ::sendmsg(connexion.descripteur(), &message, sans_signal | MSG_DONTWAIT);
    if (envoyes < 0 && errno == EINTR) continue;
    return envoyes > 0 ? static_cast<std::size_t>(envoyes) : 0;
  }
}

// shutdown wakes a thread blocked in poll or recv on this descriptor without closing it, so the
// number cannot be reused while that thread still holds it.
void interrompre(Descripteur descripteur) { ::shutdown(descripteur, SHUT_RDWR); }

// Sending ends first, so the peer sees end of file after the reply already queued.
void terminer(Socket& connexion, std::size_t vidange_max) {
  ::shutdown(connexion.descripteur(), SHUT_WR);
  char tampon[4096];
  std::size_t vidange = 0;
  // The check comes before each read of up to 4096 bytes, so a limit of 5000 may drain 8192; the
  // loop stops at once when nothing is waiting, at end of file or on an error.
  while (vidange < vidange_max) {
    const auto lus = ::recv(connexion.descripteur(), tampon, sizeof tampon, MSG_DONTWAIT);
    if (lus <= 0) break;
    vidange += static_cast<std::size_t>(lus);
  }
  connexion.fermer();
}

std::optional<std::string> adresse_locale_vers(const char* ip, std::uint16_t port) {
  const int descripteur = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (descripteur < 0) return std::nullopt;
  Socket sonde(descripteur);
  sockaddr_in locale{};
  locale.sin_family = AF_INET;
  locale.sin_addr.s_addr = htonl(INADDR_ANY);
  // Bound to any address and port 0, so that connect fills in the local address of the route it
  // chooses.
  if (::bind(descripteur, reinterpret_cast<sockaddr*>(&locale), sizeof locale) != 0) return std::nullopt;
  sockaddr_in distante{};
  distante.sin_family = AF_INET;
  distante.sin_port = htons(port);
  // inet_pton returns 1 only for a dotted-decimal IPv4 address; host names are not resolved and
  // give nullopt.
  if (::inet_pton(AF_INET, ip, &distante.sin_addr) != 1) return std::nullopt;
  if (::connect(descripteur, reinterpret_cast<sockaddr*>(&distante), sizeof distante) != 0) return std::nullopt;
  sockaddr_in choisie{};
  socklen_t taille = sizeof choisie;
  if (::getsockname(descripteur, reinterpret_cast<sockaddr*>(&choisie), &taille) != 0) return std::nullopt;
  char texte[INET_ADDRSTRLEN] = {};
  if (::inet_ntop(AF_INET, &choisie.sin_addr, texte, sizeof texte) == nullptr) return std::nullopt;
  return std::string(texte);
}

Resultat<Socket> connecter_tcp(const char* ip, std::uint16_t port) {
  const int descripteur = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (descripteur < 0) return Erreur{cause()};
  Socket connexion(descripteur);
  sockaddr_in distante{};
  distante.sin_family = AF_INET;
  distante.sin_port = htons(port);
  // The Socket already owns the descriptor, so this early return closes it.
  if (::inet_pton(AF_INET, ip, &distante.sin_addr) != 1) return Erreur{"adresse invalide"};
  if (::connect(descripteur, reinterpret_cast<sockaddr*>(&distante), sizeof distante) != 0) return Erreur{cause()};
  return connexion;
}

bool lancer_thread_detache(std::size_t taille_pile, std::function<void()> travail) {
  pthread_attr_t attributs;
  if (pthread_attr_init(&attributs) != 0) return false;
  pthread_attr_setstacksize(&attributs, taille_pile);
  pthread_attr_setdetachstate(&attributs, PTHREAD_CREATE_DETACHED);
  // The work moves to the heap because the detached thread outlives this call; the thread takes
  // ownership and frees it once the work returns.
  auto tache = std::make_unique<std::function<void()>>(std::move(travail));
  pthread_t thread;
  const int erreur = ::pthread_create(
      &thread, &attributs,
      [](void* donnees) -> void* {
        std::unique_ptr<std::function<void()>> a_faire(static_cast<std::function<void()>*>(donnees));
        (*a_faire)();
        return nullptr;
      },
      tache.get());
  pthread_attr_destroy(&attributs);
  if (erreur != 0) return false;
  // Ownership passes to the thread only once it exists; if pthread_create failed, the unique_ptr
  // frees the work on return.
  tache.release();
  return true;
}

}  // namespace movara::reseau

#endif
