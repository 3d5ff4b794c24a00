#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "commun/identite.hpp"
#include "commun/limites.hpp"
#include "commun/resultat.hpp"

namespace movara::wifi {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// How to take back one accepted change whose write fails (defined with the changes).
struct RetourModification;

// Everything the LAN server knows. Guarded by WifiRuntime::verrou as a whole.
struct EtatServeur {
  std::string app_nom = identite::nom;
  std::string app_version = identite::version;
  std::string identifiant_paquet = identite::identifiant_paquet;
  json structure = json::object();
  json comptes = json::array();
  json invitations = json::array();
  std::map<std::string, json> tables;  // ordered by name
  // The module tables, as the main device's snapshots declare them: the names of a whole
  // snapshot's `tables`, and those a partial one names. Phones change no other table.
  std::set<std::string> tables_modules;
  json tombstones = json::array();
  // Session records; the `token` member of a kept record is the SHA-256 fingerprint of the
  // token handed to the device, never the token itself.
  json sessions = json::array();
  json mutations = json::array();  // queue not yet pulled by the main device
  // The state-file generation that made each queued change durable, in the queue's order:
  // the main device is handed only changes already on disk.
  std::deque<std::uint64_t> generations_file;
  // Each queued change as compact JSON, by its delivery position, for the state file: the queue
  // can hold thousands, rewritten on every write. Queued changes are never altered in place
  // (only added, or removed when undone or acknowledged), so a position's text stays right.
  std::deque<std::pair<std::uint64_t, std::string>> textes_file;
  std::deque<std::string> applied_op_uuids;
  std::string ip = "127.0.0.1";
  std::uint16_t port = identite::port_wifi_defaut;
  // The port the server last listened on, in this run or an earlier one (state file); 0: none.
  // Tried first at the next start, so that the pages phones have open find the server again.
  std::uint16_t port_retenu = 0;
  std::uint64_t revision = 1;
  // Changes made here that the main device has not acknowledged yet, which every snapshot it
  // pushes meanwhile is laid under: by account `id`, the credentials a first access set
  // (`id`, `identifiant`, `sel_hex`, `pin_hash_hex`, `mot_de_passe_hash_hex`, `premier_acces`;
  // never `actif` or `role`, which belong to the main device); by invitation `code`, the
  // invitation whose `statut` the server changed.
  std::map<std::string, json> comptes_en_attente;
  std::map<std::string, json> invitations_en_attente;
  // Delivery positions: every queued change and every account or invitation change gets the
  // next one; the main device acknowledges what it stored by the newest position it was
  // handed, the queue, the accounts and the invitations each on their own. Only grows, across
  // restarts too (kept in the state file).
  std::uint64_t position = 0;
  std::uint64_t position_comptes = 0;
  std::uint64_t position_invitations = 0;
  // What was handed over (or read back from the file, and so perhaps handed by an earlier
  // run): an acknowledgement never drops more, whatever position it names.
  std::uint64_t position_remise = 0;
  std::uint64_t position_comptes_remise = 0;
  std::uint64_t position_invitations_remise = 0;
  // The queue kept in the state file is taken back once per process, at the first start.
  bool file_restauree = false;
  // Names this run of the server state (filled at the first pull): a main device that finds
  // another name pushes its snapshot again, whatever the revision says.
  std::string instance;
  // Per session (by token fingerprint), the revision and public account of the last whole
  // snapshot reply it was sent in this run: asked again with that revision, the reply is
  // "unchanged". In memory only, so a revision number from an earlier run never matches.
  struct SnapshotServi {
    std::uint64_t revision = 0;
    std::string compte;
  };
  std::map<std::string, SnapshotServi> snapshots_servis;
  // The records each revision of this run changed in the copy (written, removed, or put back by
  // an undo), oldest first: a phone that shows revision r since this run is sent only those of
  // the revisions after r, at their current value. Below `plancher_modifications` the list
  // cannot answer (entries dropped for the cap, a whole store loaded). `revision_suivie` is
  // the revision the list accounts for: behind `revision`, something raised it unlisted, and
  // the floor moves up before any answer. In memory only, like the run's name.
  struct Modification {
    std::uint64_t revision = 0;
    std::string table;
    std::string id;
  };
  std::deque<Modification> modifications;
  std::uint64_t plancher_modifications = 1;
  std::uint64_t revision_suivie = 1;
  // The revision at which the organisation profile last changed in content.
  std::uint64_t revision_structure = 1;
  // The large parts of the snapshot reply as compact JSON, shared by the replies being sent:
  // phones fetch them every few seconds. Whoever changes the member resets its text.
  std::shared_ptr<const std::string> tables_serialisees;
  std::shared_ptr<const std::string> tombstones_serialises;
  std::shared_ptr<const std::string> structure_serialisee;

  // Every change that must reach the state file gets a generation; the changes not yet on
  // disk keep how to undo them, newest last, in case the write fails.
  std::uint64_t generation = 0;
  struct Annulation {
    std::uint64_t generation;
    std::function<void(EtatServeur&)> annuler;
  };
  std::deque<Annulation> annulations;
  // By op_uuid, the undo of each change not yet on disk, so that a snapshot loaded meanwhile
  // becomes what the undo restores.
  std::map<std::string, std::weak_ptr<RetourModification>> retours;

  // Failed sign-ins, lookups and invitation claims, by "adresse:<ip>" (everything that address
  // got wrong), "compte:<identifiant>@<ip>" (one account's secret from one address) or
  // "compte:<identifiant>" (one account's secret from every address, a short block).
  struct Tentatives {
    unsigned echecs = 0;
    std::uint64_t dernier_echec_ms = 0;
    std::uint64_t bloque_jusqu_a_ms = 0;
  };
  std::map<std::string, Tentatives> tentatives;
  // Guessing from every address together: wrong invitation codes while the same codes are live
  // (`cle` names them), unknown identifiers looked up within the failure memory.
  struct BudgetGlobal {
    unsigned echecs = 0;
    std::uint64_t debut_ms = 0;
    std::string cle;
  };
  BudgetGlobal codes_essayes;
  BudgetGlobal identifiants_essayes;
};

// Group commit of the state file: changes made under the server-state lock take a generation;
// whoever then waits for a generation outside the lock and finds no write under way writes the
// state as it is, once, for every change made meanwhile.
struct ValidationEtat {
  std::mutex verrou;
  std::condition_variable condition;
  std::uint64_t durable = 0;  // every generation up to this one is settled (on disk, or failed)
  bool ecriture_en_cours = false;
  std::uint64_t generation_proposee = 0;
  // Generations whose write failed (and whose changes were undone), as (first, last) ranges,
  // with when each was recorded. A range is forgotten only once every waiter that could need it
  // has passed its deadline, so no number of failures can push out one still awaited.
  struct Echec {
    std::uint64_t premiere;
    std::uint64_t derniere;
    std::chrono::steady_clock::time_point quand;
  };
  std::deque<Echec> echecs;
  std::string cause_echec;
  // The end of the program: waiters answer at once instead of waiting for the disk.
  bool fin = false;
};

// The connections being served, so that the end of the program can cut them short.
// Also what they share without the server-state lock: each address's share of the places, and
// the bytes of bodies being read and parsed.
struct RegistreConnexions {
  std::mutex verrou;
  std::condition_variable condition;
  std::set<std::uintptr_t> ouvertes;
  std::map<std::string, int> par_adresse;  // connections open per source address
  bool fin = false;                        // the program is ending: cut new ones at once
  std::atomic<std::uint64_t> octets_en_analyse{0};
};

// Milliseconds since 1970 (0 when the clock reads earlier).
using Horloge = std::function<std::uint64_t()>;
// Fills the buffer with unpredictable bytes; false when the system's source failed (the
// bytes must then not be used).
using SourceAleatoire = std::function<bool(unsigned char* octets, std::size_t taille)>;

Horloge horloge_systeme();
SourceAleatoire aleatoire_systeme();

// What the server takes from outside; replaced by tests before the server starts.
struct ServicesServeur {
  Horloge maintenant = horloge_systeme();
  SourceAleatoire aleatoire = aleatoire_systeme();
  // Per-user data folder under which the state file lives; none: no state file. Under the lock.
  std::optional<std::filesystem::path> dossier_donnees;
  // A development copy of the interface read when a file is not embedded; none in the program.
  std::optional<std::filesystem::path> dossier_developpement;
  // Writes the state file (the real one when empty); tests put a failing, slow or throwing one.
  std::function<Resultat<void>(const std::filesystem::path&, const std::string&)> ecrire_fichier;
  // How long a change waits for the disk, and the bytes parsed at once (tests shorten them).
  int attente_disque_ms = limites::attente_disque_max_ms;
  std::uint64_t budget_analyse = limites::budget_analyse_octets;
  // The port to try before any other, from the environment (MOVARA_PORT_WIFI); 0: none.
  std::uint16_t port_impose = 0;
};

// The one object shared by the commands and the LAN server threads for the life of the process.
// Server threads hold only the shared members, never the runtime itself.
struct WifiRuntime {
  std::shared_ptr<std::atomic<bool>> en_marche = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::mutex> verrou = std::make_shared<std::mutex>();
  std::shared_ptr<EtatServeur> etat = std::make_shared<EtatServeur>();
  std::shared_ptr<ServicesServeur> services = std::make_shared<ServicesServeur>();
  std::shared_ptr<ValidationEtat> validation = std::make_shared<ValidationEtat>();
  std::shared_ptr<RegistreConnexions> connexions = std::make_shared<RegistreConnexions>();

  // Start and the final stop one at a time; the accept thread of the last start.
  std::mutex verrou_demarrage;
  std::thread accepteur;

  WifiRuntime() = default;
  WifiRuntime(const WifiRuntime&) = delete;
  WifiRuntime& operator=(const WifiRuntime&) = delete;
  // Stops the server and waits for its threads (bounded for connections).
  ~WifiRuntime();
};

// Active session records as shown to the main device; the caller holds the lock.
json sessions_actives(const EtatServeur& etat, std::uint64_t maintenant);

// Status object reported to the interface; the caller holds the lock.
ordered_json objet_etat(const EtatServeur& etat, bool actif, std::uint64_t maintenant);

}  // namespace movara::wifi
