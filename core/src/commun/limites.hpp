#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "commun/identite.hpp"

// Every limit of the native core in one place.
namespace movara::limites {

inline constexpr std::size_t pile_thread_demarrage = 8u * 1024u * 1024u;
inline constexpr int code_sortie_echec_demarrage = 101;
// The system lacks the component the window is drawn with (the WebView2 runtime on Windows).
inline constexpr int code_sortie_composant_affichage_absent = 102;

inline constexpr int largeur_fenetre = 1200;
inline constexpr int hauteur_fenetre = 800;
inline constexpr int largeur_min_fenetre = 360;
inline constexpr int hauteur_min_fenetre = 560;

inline constexpr unsigned threads_commandes = 4;

// Widest page margin a print request may announce: an A4 page keeps 110 mm between its margins.
inline constexpr double marge_impression_max_mm = 50.0;

inline constexpr std::uint16_t port_wifi_defaut = identite::port_wifi_defaut;
// Ports tried from the requested one before letting the system choose.
inline constexpr unsigned ports_wifi_essayes = 10;

// LAN server: requests, connections and the accept loop.
inline constexpr std::size_t bloc_lecture_http = 4096;
inline constexpr std::size_t entete_http_max = 64u * 1024u;          // no blank line within: dropped
inline constexpr std::uint64_t corps_http_max = 4u * 1024u * 1024u;  // declared lengths are capped here
inline constexpr int delai_socket_ms = 5000;                         // read and write time-outs
// Whole-request deadlines: a trickle of bytes does not renew them. Receiving covers the
// header section and the body; sending covers the whole reply (a 1 MB snapshot to a phone on
// weak Wi-Fi).
inline constexpr int delai_reception_requete_ms = 15'000;
inline constexpr int delai_envoi_reponse_ms = 30'000;
// Connections served at once; one beyond is closed at once, unanswered, so that the phone's
// client treats it as a network failure and retries (its offline queue keeps changes).
inline constexpr int connexions_simultanees_max = 128;
inline constexpr int attente_accept_ms = 30;  // stop takes effect within this
inline constexpr int attente_erreur_accept_ms = 60;
// A connection accepted before its first bytes came is watched by the accept loop this long
// (at most this many at once), so that a request arriving just after is answered there; then,
// or beyond that number, it goes to a thread.
inline constexpr int attente_premiers_octets_ms = 20;
inline constexpr std::size_t connexions_arrivantes_max = 64;
// Connection threads are many and short: a small stack makes creating them cheap.
inline constexpr std::size_t pile_thread_connexion = 256u * 1024u;
// A connection thread left idle waits this long for the next connection, then ends.
inline constexpr int inactivite_thread_connexion_ms = 10'000;
// Bodies and snapshots nested deeper are refused: the connection threads' stacks are small.
inline constexpr std::size_t profondeur_json_max = 64;
// How long the end of the program waits for connections still being served.
inline constexpr int attente_fin_connexions_ms = 2000;
// Unread bytes drained after a reply so the peer is not reset before reading it.
inline constexpr std::size_t vidange_apres_reponse_max = 64u * 1024u;

// LAN sessions and changes.
inline constexpr std::uint64_t session_inactivite_max_ms = 300'000;
inline constexpr std::uint64_t session_duree_max_ms = 86'400'000;
inline constexpr std::size_t libelle_appareil_max = 80;  // characters
inline constexpr std::size_t operations_appliquees_max = 1000;
inline constexpr std::size_t octets_jeton = 32;
inline constexpr std::size_t tombstones_max = 2000;
// Records changed on the LAN server's copy that it remembers, so that a phone is sent only what
// changed since the revision it shows; a phone further behind gets the whole snapshot.
inline constexpr std::size_t modifications_suivies_max = 5000;
// Revoked sessions kept so that their tokens still read "revoked"; older ones are forgotten.
inline constexpr std::size_t sessions_revoquees_gardees = 200;

// Changes waiting for the main device: the queue of changes it has not acknowledged. Beyond the
// cap a phone's change is refused for a moment (503) and stays in the phone's own queue, which
// sends it again once the main device has caught up.
inline constexpr std::size_t file_modifications_max = 5000;
// A batch of changes applied together (a payment: the invoice and its cash line) holds this
// many parts; it takes one place in the queue, like a single change.
inline constexpr std::size_t lot_parties_min = 2;
inline constexpr std::size_t lot_parties_max = 8;

// Guessing sign-ins and invitation codes: failures per source address, per account from one
// address, and per account from every address (its cap is short: no device keeps a member out
// for long). The first failures are free; each further one doubles the wait, up to the cap;
// failures older than the memory are forgotten; a success clears only its account's failures.
inline constexpr unsigned echecs_gratuits_adresse = 5;
inline constexpr unsigned echecs_gratuits_compte = 10;
inline constexpr std::uint64_t attente_premier_echec_ms = 1000;
inline constexpr std::uint64_t attente_max_adresse_ms = 15u * 60u * 1000u;
inline constexpr std::uint64_t attente_max_compte_ms = 30u * 1000u;  // a member is never kept out long
inline constexpr std::uint64_t memoire_echecs_ms = 15u * 60u * 1000u;
inline constexpr std::size_t sources_suivies_max = 4096;

// LAN server against a hostile network: what an unsigned device may send, what parsing may
// cost at once, how long a change waits for the disk, what one host or one account may hold.
// Bodies of the routes reachable before sign-in (claim, sign-in, logout and the others): a
// sign-in with first-access credentials is well under 1 KiB.
inline constexpr std::uint64_t corps_sans_session_max = 8u * 1024u;
// Bytes of bodies being read and parsed at once, all connections together (a parsed body can
// cost tens of times its size): over it, 503 and the phone retries.
inline constexpr std::uint64_t budget_analyse_octets = 16u * 1024u * 1024u;
// How long a change waits for the state file to reach the disk before it is undone (503).
inline constexpr int attente_disque_max_ms = 10'000;
// Short retries of a rename that an antivirus or an indexer holding the file refuses (Windows).
inline constexpr int essais_remplacement_fichier = 10;
inline constexpr int pause_remplacement_fichier_ms = 50;
// Connections one source address may hold at once, of the server's whole cap.
inline constexpr int connexions_par_adresse_max = 64;
// Live sessions kept per account: the newest; a further sign-in ends the oldest.
inline constexpr std::size_t sessions_par_compte_max = 5;
// Lengths of the texts a change names (a UUID is 36 characters; table names are short).
inline constexpr std::size_t op_uuid_max = 64;
inline constexpr std::size_t nom_table_max = 64;
// Record versions stay exact integers for the interface's numbers (2^53 - 1).
inline constexpr std::uint64_t version_max = (std::uint64_t{1} << 53) - 1;
// Guessing from every address together: failed invitation-code claims while the same codes
// are live, and failed identifier lookups within the failure memory.
inline constexpr unsigned echecs_codes_global_max = 60;
inline constexpr unsigned echecs_identifiants_global_max = 300;

}  // namespace movara::limites
