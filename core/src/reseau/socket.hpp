#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commun/resultat.hpp"

// The few socket operations the LAN server needs, behind one small interface:
// POSIX here; a Winsock implementation provides the same functions.
namespace movara::reseau {

#ifdef _WIN32
using Descripteur = std::uintptr_t;
#else
using Descripteur = int;
#endif

class Socket {
 public:
  Socket() = default;
  explicit Socket(Descripteur descripteur) : m_descripteur(descripteur), m_valide(true) {}
  ~Socket() { fermer(); }
  Socket(Socket&& autre) noexcept;
  Socket& operator=(Socket&& autre) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  bool valide() const { return m_valide; }
  Descripteur descripteur() const { return m_descripteur; }
  void fermer();

 private:
  Descripteur m_descripteur{};
  bool m_valide = false;
};

// Once per process before any socket (Winsock start-up); nothing on POSIX.
void initialiser_reseau();

// TCP listener on all IPv4 interfaces; the error text is the system's cause.
Resultat<Socket> ecouter_tcp(std::uint16_t port);
Resultat<std::uint16_t> port_local(const Socket& socket);
Resultat<void> rendre_non_bloquant(Socket& socket);

// Waits at most `delai_ms` until one of the descriptors (a listener or connections) has
// something to read, or was closed; which of them, in the same order (all false on a time-out).
std::vector<bool> attendre_lisibles(const std::vector<Descripteur>& descripteurs, int delai_ms);

enum class Accepte { connexion, aucune, erreur };
struct Acceptation {
  Accepte etat = Accepte::aucune;
  Socket connexion;     // blocking
  std::string adresse;  // the peer's IPv4 address in dotted decimal (added for throttling)
};
Acceptation accepter(const Socket& ecoute);

void definir_delais(Socket& connexion, int delai_ms);
// Bytes received; 0 when the peer closed; negative on an error or a time-out.
long recevoir(Socket& connexion, char* tampon, std::size_t taille);
bool envoyer_tout(Socket& connexion, std::string_view octets);
// Ends sending, then discards what the peer already sent and nobody read, so closing
// does not reset the connection before the peer has read the reply.
void terminer(Socket& connexion, std::size_t vidange_max);

// Whole-operation deadlines (added for the LAN server's slow and stalled clients). Each waits
// for the socket to be ready (poll / WSAPoll) until the deadline, then moves what it can.
using Echeance = std::chrono::steady_clock::time_point;
// Bytes received; 0 when the peer closed; negative on an error or when the deadline passed.
long recevoir_avant(Socket& connexion, char* tampon, std::size_t taille, Echeance echeance);
// false on an error or when the deadline passed before every byte left.
bool envoyer_tout_avant(Socket& connexion, std::string_view octets, Echeance echeance);
// The parts in order, gathered into as few system calls as the system allows (writev-like
// sendmsg / WSASend): tried at once, waiting only while the system's buffer is full.
bool envoyer_parties_avant(Socket& connexion, std::vector<std::string_view> parties, Echeance echeance);
// Without any wait, for the accept thread's own tries: the bytes already received (0 when
// none, when the peer closed or on an error), and the bytes of the parts, in order, that the
// system took at once in one gathered write (0 when none or on an error).
std::size_t essayer_recevoir(Socket& connexion, char* tampon, std::size_t taille);
std::size_t essayer_envoyer_parties(Socket& connexion, const std::vector<std::string_view>& parties);
// Ends both directions of a connection another thread is serving, so that its waits return at
// once (the end of the program does not wait for slow clients). Safe on a closed descriptor.
void interrompre(Descripteur descripteur);

// The local IPv4 address the system would use to reach ip:port (UDP "connect", nothing sent).
std::optional<std::string> adresse_locale_vers(const char* ip, std::uint16_t port);

// Client side, for tests and diagnosis.
Resultat<Socket> connecter_tcp(const char* ip, std::uint16_t port);

// Runs `travail` on a new detached thread with the given stack size; false when it could not start.
bool lancer_thread_detache(std::size_t taille_pile, std::function<void()> travail);

}  // namespace movara::reseau
