#include "wifi/donnees.hpp"

#include <algorithm>
#include <charconv>
#include <functional>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "commun/limites.hpp"
#include "wifi/etat_fichier.hpp"
#include "wifi/roles.hpp"
#include "wifi/sessions.hpp"
#include "wifi/texte.hpp"
#include "wifi/valeurs.hpp"

namespace movara::wifi {

// What a failed write of the state file must undo of one record changed by an accepted change:
// the records and tombstones it replaced, as the server's copy last had them.
struct RetourPartie {
  std::string table;
  std::string id;
  std::string op_uuid;
  bool suppression = false;
  std::vector<json> enregistrements;  // the records the change replaced or removed
  std::vector<json> tombstones;       // the tombstones it removed
  json tombstone_ajoutee;             // a delete's tombstone; null when none is left to remove
};

// One accepted change (a single one, or a batch of them applied together): its queued entry,
// the identifiers it added to the applied list, and its parts in the order they were applied.
struct RetourModification {
  std::string op_uuid;
  std::vector<std::string> appliques;
  std::vector<RetourPartie> parties;
};

namespace {

bool meme_id(const json& enregistrement, const std::string& id) {
  if (!enregistrement.is_object()) return false;
  const auto trouve = enregistrement.find("id");
  return trouve != enregistrement.end() && trouve->is_string() && trouve->get_ref<const std::string&>() == id;
}

void retirer_id(json& liste, const std::string& id) {
  auto& elements = liste.get_ref<json::array_t&>();
  elements.erase(std::remove_if(elements.begin(), elements.end(), [&](const json& e) { return meme_id(e, id); }),
                 elements.end());
}

// Removes this record's tombstones and returns them.
std::vector<json> retirer_tombstones(EtatServeur& etat, const std::string& table, const std::string& id) {
  if (!etat.tombstones.is_array()) {
    etat.tombstones = json::array();
    return {};
  }
  auto& elements = etat.tombstones.get_ref<json::array_t&>();
  std::vector<json> retirees;
  const auto fin = std::stable_partition(elements.begin(), elements.end(), [&](const json& t) {
    return !(texte_membre(t, "table") == table && meme_id(t, id));
  });
  for (auto it = fin; it != elements.end(); ++it) retirees.push_back(std::move(*it));
  elements.erase(fin, elements.end());
  return retirees;
}

bool deja_applique(const EtatServeur& etat, const std::string& op_uuid) {
  return std::find(etat.applied_op_uuids.begin(), etat.applied_op_uuids.end(), op_uuid) != etat.applied_op_uuids.end();
}

// The state-file generation that makes this queued change durable; 0 when it is not queued.
std::uint64_t generation_de(const EtatServeur& etat, const std::string& op_uuid) {
  if (!etat.mutations.is_array()) return 0;
  const auto& file = etat.mutations.get_ref<const json::array_t&>();
  for (std::size_t i = file.size(); i-- > 0;) {
    if (texte_membre(file[i], "op_uuid") == op_uuid)
      return i < etat.generations_file.size() ? etat.generations_file[i] : 0;
  }
  return 0;
}

void noter_applique(EtatServeur& etat, const std::string& op_uuid) {
  etat.applied_op_uuids.push_back(op_uuid);
  while (etat.applied_op_uuids.size() > limites::operations_appliquees_max) etat.applied_op_uuids.pop_front();
}

// Every change to the copy raises the revision through here: the list of changed records keeps
// accounting for it only when it accounted for the one before.
void revision_suivante(EtatServeur& etat) {
  const bool suivie = etat.revision_suivie == etat.revision;
  ++etat.revision;
  if (suivie) etat.revision_suivie = etat.revision;
}

// This record changed at the current revision. Past the cap the oldest entries go, and with
// them the revisions a phone may be answered from.
void noter_modification(EtatServeur& etat, const std::string& table, const std::string& id) {
  etat.modifications.push_back({etat.revision, table, id});
  while (etat.modifications.size() > limites::modifications_suivies_max) {
    etat.plancher_modifications = std::max(etat.plancher_modifications, etat.modifications.front().revision);
    etat.modifications.pop_front();
  }
}

// The copy changed in a way the list does not name record by record: every phone behind the
// current revision gets the whole snapshot once.
void relever_plancher(EtatServeur& etat) {
  etat.modifications.clear();
  etat.plancher_modifications = etat.revision;
  etat.revision_suivie = etat.revision;
}

void borner_tombstones(EtatServeur& etat) {
  if (!etat.tombstones.is_array()) return;
  auto& elements = etat.tombstones.get_ref<json::array_t&>();
  if (elements.size() > limites::tombstones_max) {
    elements.erase(elements.begin(), elements.end() - static_cast<std::ptrdiff_t>(limites::tombstones_max));
  }
}

void annuler_partie(EtatServeur& etat, const RetourPartie& avant) {
  // Only what this change left is taken back: a record that another change or the main
  // device's snapshot wrote since stays as it is.
  const bool suppression = avant.suppression;
  const auto liste = etat.tables.find(avant.table);
  json* present = nullptr;
  if (liste != etat.tables.end() && liste->second.is_array()) {
    for (auto& enregistrement : liste->second) {
      if (meme_id(enregistrement, avant.id)) {
        present = &enregistrement;
        break;
      }
    }
  }
  const bool reprise = suppression ? present == nullptr
                                   : present != nullptr && texte_membre(*present, "op_uuid") == avant.op_uuid;
  if (reprise && suppression && liste != etat.tables.end() && liste->second.is_array()) {
    for (const auto& enregistrement : avant.enregistrements) liste->second.push_back(enregistrement);
  } else if (reprise && avant.enregistrements.empty()) {
    retirer_id(liste->second, avant.id);
  } else if (reprise) {
    *present = avant.enregistrements.front();
  }
  if (!etat.tombstones.is_array()) etat.tombstones = json::array();
  auto& tombstones = etat.tombstones.get_ref<json::array_t&>();
  if (!avant.tombstone_ajoutee.is_null()) {
    const auto sienne = std::find(tombstones.begin(), tombstones.end(), avant.tombstone_ajoutee);
    if (sienne != tombstones.end()) tombstones.erase(sienne);
  }
  if (reprise) {
    for (const auto& tombstone : avant.tombstones) tombstones.push_back(tombstone);
  }
}

void annuler(EtatServeur& etat, const RetourModification& avant) {
  if (etat.mutations.is_array()) {
    auto& file = etat.mutations.get_ref<json::array_t&>();
    for (std::size_t i = file.size(); i-- > 0;) {
      if (texte_membre(file[i], "op_uuid") == avant.op_uuid) {
        file.erase(file.begin() + static_cast<std::ptrdiff_t>(i));
        if (i < etat.generations_file.size())
          etat.generations_file.erase(etat.generations_file.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
  }
  for (const auto& op : avant.appliques) {
    for (auto i = etat.applied_op_uuids.size(); i-- > 0;) {
      if (etat.applied_op_uuids[i] == op) {
        etat.applied_op_uuids.erase(etat.applied_op_uuids.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
  }
  // Newest first: a batch's parts come undone in the reverse of the order they were made.
  for (auto partie = avant.parties.rbegin(); partie != avant.parties.rend(); ++partie) annuler_partie(etat, *partie);
  // Whoever saw the undone change (a phone's copy, the main device's last pull) sees a new
  // revision and fetches the copy again: its records as they are now.
  revision_suivante(etat);
  for (const auto& partie : avant.parties) noter_modification(etat, partie.table, partie.id);
  etat.tables_serialisees.reset();
  etat.tombstones_serialises.reset();
}

// `op_precedent`: the `op_uuid` of the record the change replaced or removed, when it has one.
void ajouter_precedent(json& mutation, const json& remplace) {
  const std::string precedent = texte_membre(remplace, "op_uuid");
  if (!precedent.empty()) mutation["op_precedent"] = precedent;
}

Reponse accepter(Contexte& contexte, json mutation, json reponse, RetourModification avant) {
  auto& etat = contexte.etat;
  std::erase_if(etat.retours, [](const auto& entree) { return entree.second.expired(); });
  auto retour = std::make_shared<RetourModification>(std::move(avant));
  etat.retours[retour->op_uuid] = retour;
  if (!etat.mutations.is_array()) etat.mutations = json::array();
  mutation["position"] = ++etat.position;
  etat.mutations.push_back(std::move(mutation));
  revision_suivante(etat);
  for (const auto& partie : retour->parties) noter_modification(etat, partie.table, partie.id);
  etat.tables_serialisees.reset();
  etat.tombstones_serialises.reset();
  // Answered only once the change is on disk: a phone that gets 200 drops its copy.
  const std::uint64_t generation = demander_ecriture(etat, contexte.services, contexte.validation,
                                                     [retour](EtatServeur& cible) { annuler(cible, *retour); });
  etat.generations_file.push_back(generation);
  contexte.ecriture = generation;
  contexte.ecriture_exigee = true;
  reponse["ok"] = true;
  reponse["revision"] = etat.revision;
  return reponse_json(200, reponse);
}

// One change to one record as a phone sends it, read once: alone, or as a part of a batch.
struct Changement {
  std::string type;
  std::string table;
  std::string op_uuid;
  std::string id;
  const json* corps = nullptr;  // the change as sent (record, base_version, force)
};

// The refusals a change meets before anything is looked up in the server's copy: rights for its
// type, its identifiers, its table, the shape of its body. None when it may go on.
std::optional<Reponse> refus_forme(const Droits& droits, const Changement& c) {
  if (!droits.ecrire) return reponse_erreur(403, "Rôle Lecteur : accès strictement en lecture seule.");
  if (c.type == "delete" && !droits.supprimer) {
    return reponse_erreur(403, "Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire.");
  }
  if (c.table.empty() || c.op_uuid.empty())
    return reponse_erreur(400, "Paramètres de mutation incomplets (table/op_uuid).");
  // Both are kept (the queue, the applied list, the state file) and rewritten at every change.
  if (c.op_uuid.size() > limites::op_uuid_max) {
    return reponse_erreur(400, "Identifiant de modification trop long (" + std::to_string(limites::op_uuid_max) +
                                   " caractères au plus).");
  }
  if (c.table.size() > limites::nom_table_max) {
    return reponse_erreur(
        400, "Nom de table trop long (" + std::to_string(limites::nom_table_max) + " caractères au plus).");
  }
  return std::nullopt;
}

// After the identifiers: the type, the table, the record or id, the table's list.
std::optional<Reponse> refus_contenu(const EtatServeur& etat, const Changement& c) {
  if (c.type != "upsert" && c.type != "delete") return reponse_erreur(400, "Type de mutation inconnu.");
  // Only the main device's module tables: a phone never adds a table that every phone is then served.
  if (!etat.tables_modules.contains(c.table)) return reponse_erreur(400, "Table inconnue : modification refusée.");
  if (c.type == "delete") {
    if (c.id.empty()) return reponse_erreur(400, "Identifiant à supprimer manquant.");
    return std::nullopt;
  }
  const auto record = c.corps->find("record");
  if (record == c.corps->end() || !record->is_object()) return reponse_erreur(400, "Enregistrement manquant.");
  if (c.id.empty()) return reponse_erreur(400, "Identifiant d'enregistrement manquant.");
  // The main device's snapshot may carry anything: the server refuses rather than guesses.
  if (const auto liste = etat.tables.find(c.table); liste != etat.tables.end() && !liste->second.is_array()) {
    return reponse_erreur(400, "Table « " + c.table + " » illisible sur l'appareil maître : modification refusée.");
  }
  return std::nullopt;
}

Changement lire_changement(const json& corps) {
  Changement c{texte_membre(corps, "type"), texte_membre(corps, "table"), texte_membre(corps, "op_uuid"), {}, &corps};
  if (c.type == "delete") {
    c.id = texte_membre(corps, "id");
  } else if (const auto record = corps.find("record"); record != corps.end() && record->is_object()) {
    c.id = texte_membre(*record, "id");
  }
  return c;
}

const json* enregistrement_de(const EtatServeur& etat, const std::string& table, const std::string& id) {
  const auto liste = etat.tables.find(table);
  if (liste == etat.tables.end() || !liste->second.is_array()) return nullptr;
  for (const auto& enregistrement : liste->second) {
    if (meme_id(enregistrement, id)) return &enregistrement;
  }
  return nullptr;
}

// An upsert over a newer version than the one its editor started from, without `force`: the
// 409 reply with the server's record. None otherwise (a delete never conflicts).
std::optional<Reponse> refus_version(const EtatServeur& etat, const Changement& c) {
  if (c.type != "upsert") return std::nullopt;
  const auto base = entier_membre(*c.corps, "base_version");
  if (!base || vrai_membre(*c.corps, "force")) return std::nullopt;
  const json* trouve = enregistrement_de(etat, c.table, c.id);
  if (trouve == nullptr) return std::nullopt;
  const std::uint64_t courante = entier_membre(*trouve, "version_enregistrement").value_or(1);
  if (*base >= courante) return std::nullopt;
  return reponse_json(409, json{{"ok", false},
                                {"conflit", true},
                                {"erreur", "Conflit de version : cette fiche a été modifiée ailleurs."},
                                {"current", *trouve},
                                {"revision", etat.revision}});
}

// Applies a checked change to the server's copy and notes its identifier as applied. Returns
// its queued form (without the author) and, for an upsert, the record as stored.
std::pair<json, json> appliquer(Contexte& contexte, const Changement& c, const std::string& utilisateur,
                                RetourModification& retour) {
  auto& etat = contexte.etat;
  RetourPartie avant{c.table, c.id, c.op_uuid, c.type == "delete", {}, {}, nullptr};
  json file{{"op_uuid", c.op_uuid}, {"type", c.type}, {"table", c.table}};
  json stocke = nullptr;
  if (c.type == "upsert") {
    const std::uint64_t base = entier_membre(*c.corps, "base_version").value_or(0);
    json& liste = etat.tables.try_emplace(c.table, json::array()).first->second;
    auto& elements = liste.get_ref<json::array_t&>();
    const auto trouve = std::find_if(elements.begin(), elements.end(), [&](const json& e) { return meme_id(e, c.id); });
    std::uint64_t version = 1;
    if (trouve != elements.end()) {
      const std::uint64_t courante = entier_membre(*trouve, "version_enregistrement").value_or(1);
      // Never past the largest exact number of the interface: a huge base_version cannot wrap
      // the version to 0.
      version = std::min(std::max(courante, base), limites::version_max - 1) + 1;
    }
    stocke = construire_enregistrement(trouve != elements.end() ? &*trouve : nullptr, c.corps->at("record"), c.op_uuid,
                                       iso_utc(contexte.maintenant), version);
    if (trouve != elements.end()) {
      avant.enregistrements.push_back(std::move(*trouve));
      *trouve = stocke;
    } else {
      elements.push_back(stocke);
    }
    avant.tombstones = retirer_tombstones(etat, c.table, c.id);
    file["record"] = stocke;
  } else {
    if (const auto liste = etat.tables.find(c.table); liste != etat.tables.end() && liste->second.is_array()) {
      for (const auto& enregistrement : liste->second) {
        if (meme_id(enregistrement, c.id)) avant.enregistrements.push_back(enregistrement);
      }
      retirer_id(liste->second, c.id);
    }
    avant.tombstones = retirer_tombstones(etat, c.table, c.id);
    avant.tombstone_ajoutee = json{
        {"table", c.table}, {"id", c.id}, {"deleted_at", iso_utc(contexte.maintenant)}, {"deleted_by", utilisateur}};
    etat.tombstones.push_back(avant.tombstone_ajoutee);
    // The oldest tombstones pushed out by the cap are not brought back by an undo: the main
    // device's next snapshot carries its own list anyway.
    borner_tombstones(etat);
    file["id"] = c.id;
  }
  // What the change was made over, from the server's copy (whatever the phone says): the main
  // device applies it only over that same record.
  if (!avant.enregistrements.empty()) ajouter_precedent(file, avant.enregistrements.front());
  noter_applique(etat, c.op_uuid);
  retour.appliques.push_back(c.op_uuid);
  retour.parties.push_back(std::move(avant));
  return {std::move(file), std::move(stocke)};
}

// Sent again while the original is being written: answered with the original's outcome, once
// it is on disk (a phone that gets 200 drops its copy).
Reponse idempotente(Contexte& contexte, const std::string& op_uuid) {
  const std::uint64_t generation = generation_de(contexte.etat, op_uuid);
  if (generation > generation_reglee(contexte.validation)) {
    contexte.ecriture = generation;
    contexte.ecriture_exigee = true;
  }
  return reponse_json(200, json{{"ok", true}, {"idempotent", true}, {"revision", contexte.etat.revision}});
}

bool file_pleine(const EtatServeur& etat) {
  return etat.mutations.is_array() && etat.mutations.size() >= limites::file_modifications_max;
}

Reponse reponse_file_pleine() {
  return reponse_erreur(503, "File des modifications pleine sur l'appareil maître : réessayez dans quelques instants.");
}

Reponse refus_lot(const std::string& cause) { return reponse_erreur(400, "Lot de modifications invalide : " + cause); }

// Several changes applied together (a payment: the invoice and its cash line): each part is
// checked as a single change is; then every version; then all are applied and queued as one
// entry, or, on any refusal or conflict, none. A part whose identifier was already applied
// (sent alone before) is not applied again.
Reponse route_lot(Contexte& contexte, const json& corps, const Droits& droits, const std::string& op_uuid,
                  const std::string& utilisateur) {
  auto& etat = contexte.etat;
  const auto membre = corps.find("mutations");
  if (membre == corps.end() || !membre->is_array() || membre->size() < limites::lot_parties_min ||
      membre->size() > limites::lot_parties_max) {
    return refus_lot("de " + std::to_string(limites::lot_parties_min) + " à " +
                     std::to_string(limites::lot_parties_max) + " modifications attendues.");
  }
  std::vector<Changement> parties;
  std::set<std::string> operations{op_uuid};
  std::set<std::pair<std::string, std::string>> fiches;
  for (const auto& partie : *membre) {
    if (!partie.is_object()) return refus_lot("chaque modification doit être un objet.");
    Changement c = lire_changement(partie);
    if (c.type == "lot") return refus_lot("un lot ne peut pas contenir un autre lot.");
    if (auto refus = refus_forme(droits, c)) return std::move(*refus);
    if (auto refus = refus_contenu(etat, c)) return std::move(*refus);
    if (!operations.insert(c.op_uuid).second) return refus_lot("identifiants de modification en double.");
    if (!fiches.emplace(c.table, c.id).second) return refus_lot("une même fiche y figure deux fois.");
    parties.push_back(std::move(c));
  }
  std::erase_if(parties, [&](const Changement& c) { return deja_applique(etat, c.op_uuid); });
  if (parties.empty()) return idempotente(contexte, op_uuid);
  for (const auto& c : parties) {
    if (auto conflit = refus_version(etat, c)) return std::move(*conflit);
  }
  // The queue's cap counts a batch as one entry, like a single change.
  if (file_pleine(etat)) return reponse_file_pleine();

  RetourModification retour{op_uuid, {}, {}};
  json file_parties = json::array();
  json enregistrements = json::array();
  for (const auto& c : parties) {
    auto [queue, stocke] = appliquer(contexte, c, utilisateur, retour);
    file_parties.push_back(std::move(queue));
    enregistrements.push_back(std::move(stocke));
  }
  noter_applique(etat, op_uuid);
  retour.appliques.push_back(op_uuid);
  json file{{"op_uuid", op_uuid},
            {"type", "lot"},
            {"table", parties.front().table},
            {"mutations", std::move(file_parties)},
            {"utilisateur", utilisateur}};
  return accepter(contexte, std::move(file), json{{"records", std::move(enregistrements)}}, std::move(retour));
}

}  // namespace

json construire_enregistrement(const json* stocke, const json& donne, const std::string& op_uuid,
                               const std::string& maintenant, std::uint64_t version) {
  json enregistrement = stocke != nullptr && stocke->is_object() ? *stocke : json::object();
  for (const auto& [cle, valeur] : donne.items()) enregistrement[cle] = valeur;
  const auto exemple_donne = donne.find("est_exemple");
  json exemple = false;
  if (exemple_donne != donne.end()) {
    exemple = *exemple_donne;
  } else if (stocke != nullptr && stocke->is_object() && stocke->contains("est_exemple")) {
    exemple = (*stocke)["est_exemple"];
  }
  enregistrement["op_uuid"] = op_uuid;
  enregistrement["version_enregistrement"] = version;
  enregistrement["cree_le"] = stocke != nullptr && stocke->is_object() && stocke->contains("cree_le") &&
                                      (*stocke)["cree_le"].is_string()
                                  ? (*stocke)["cree_le"]
                                  : json(maintenant);
  enregistrement["modifie_le"] = maintenant;
  enregistrement["est_exemple"] = std::move(exemple);
  enregistrement["est_formation"] = false;
  return enregistrement;
}

void rejouer_mutation(std::map<std::string, json>& tables, const json& mutation) {
  const std::string type = texte_membre(mutation, "type");
  const std::string table = texte_membre(mutation, "table");
  if (type == "lot") {
    // Its parts in order; a batch within a batch is never made, and not replayed.
    const auto parties = mutation.find("mutations");
    if (parties == mutation.end() || !parties->is_array()) return;
    for (const auto& partie : *parties) {
      if (texte_membre(partie, "type") != "lot") rejouer_mutation(tables, partie);
    }
  } else if (type == "upsert") {
    const auto record = mutation.find("record");
    if (record == mutation.end() || !record->is_object()) return;
    const std::string id = texte_membre(*record, "id");
    json& liste = tables.try_emplace(table, json::array()).first->second;
    if (!liste.is_array()) return;
    auto& elements = liste.get_ref<json::array_t&>();
    const auto trouve = std::find_if(elements.begin(), elements.end(), [&](const json& e) { return meme_id(e, id); });
    if (trouve != elements.end()) {
      *trouve = *record;
    } else {
      elements.push_back(*record);
    }
  } else if (type == "delete") {
    const auto liste = tables.find(table);
    if (liste != tables.end() && liste->second.is_array()) retirer_id(liste->second, texte_membre(mutation, "id"));
  }
}

void appliquer_enregistrements(std::map<std::string, json>& tables, const std::string& table, const json& changements) {
  if (!changements.is_object()) return;
  json& liste = tables.try_emplace(table, json::array()).first->second;
  if (!liste.is_array()) return;
  auto& elements = liste.get_ref<json::array_t&>();
  if (const auto ecrits = changements.find("ecrits"); ecrits != changements.end() && ecrits->is_array()) {
    std::unordered_map<std::string, std::size_t> positions;
    for (std::size_t i = elements.size(); i-- > 0;) {
      const std::string id = texte_membre(elements[i], "id");
      if (!id.empty()) positions[id] = i;  // the first record with this id wins, as in the replay
    }
    for (const auto& enregistrement : *ecrits) {
      if (!enregistrement.is_object()) continue;
      const std::string id = texte_membre(enregistrement, "id");
      if (id.empty()) continue;
      if (const auto trouve = positions.find(id); trouve != positions.end()) {
        elements[trouve->second] = enregistrement;
      } else {
        positions.emplace(id, elements.size());
        elements.push_back(enregistrement);
      }
    }
  }
  if (const auto supprimes = changements.find("supprimes"); supprimes != changements.end() && supprimes->is_array()) {
    std::unordered_set<std::string> ids;
    for (const auto& id : *supprimes) {
      if (id.is_string() && !id.get_ref<const std::string&>().empty()) ids.insert(id.get<std::string>());
    }
    if (!ids.empty()) {
      elements.erase(
          std::remove_if(elements.begin(), elements.end(),
                         [&](const json& e) { return e.is_object() && ids.contains(texte_membre(e, "id")); }),
          elements.end());
    }
  }
}

namespace {

std::string id_mutation(const json& mutation) {
  if (texte_membre(mutation, "type") == "delete") return texte_membre(mutation, "id");
  const auto record = mutation.find("record");
  return record != mutation.end() ? texte_membre(*record, "id") : std::string();
}

// The changes a queued entry made, in order: its parts for a batch, else itself.
std::vector<const json*> parties_de(const json& mutation) {
  if (texte_membre(mutation, "type") != "lot") return {&mutation};
  std::vector<const json*> parties;
  if (const auto membre = mutation.find("mutations"); membre != mutation.end() && membre->is_array()) {
    for (const auto& partie : *membre) parties.push_back(&partie);
  }
  return parties;
}

// A change not yet on disk whose record the snapshot just replaced: its undo would now restore
// the main device's copy, not the older one it replaced. `rechargee` says it of one part.
void rebaser_retour(EtatServeur& etat, const std::map<std::string, json>& tables, const json& mutation,
                    const std::function<bool(const json&)>& rechargee, bool tombstones_rechargees) {
  const auto trouve = etat.retours.find(texte_membre(mutation, "op_uuid"));
  if (trouve == etat.retours.end()) return;
  const auto retour = trouve->second.lock();
  if (!retour) return;
  const auto parties = parties_de(mutation);
  for (std::size_t i = 0; i < retour->parties.size() && i < parties.size(); ++i) {
    auto& partie = retour->parties[i];
    if (rechargee(*parties[i])) {
      partie.enregistrements.clear();
      if (const auto liste = tables.find(partie.table); liste != tables.end() && liste->second.is_array()) {
        for (const auto& enregistrement : liste->second) {
          if (!meme_id(enregistrement, partie.id)) continue;
          partie.enregistrements.push_back(enregistrement);
          if (!partie.suppression) break;  // an upsert replaces the first one only
        }
      }
    }
    if (tombstones_rechargees) {
      // The snapshot's list is the main device's: nothing of this change is left in it.
      partie.tombstones.clear();
      partie.tombstone_ajoutee = nullptr;
    }
  }
}

}  // namespace

void charger_snapshot(EtatServeur& etat, const json& snapshot) {
  // What the phones must be told of this load, once the revision is raised: the records it
  // names, or nothing record by record (a whole store or whole tables); a new profile.
  bool structure_changee = false;
  bool tables_entieres = false;
  std::vector<std::pair<std::string, std::string>> nommes;
  if (snapshot.is_object()) {
    for (auto [nom, membre] : {std::pair{"app_nom", &etat.app_nom}, std::pair{"app_version", &etat.app_version},
                               std::pair{"identifiant_paquet", &etat.identifiant_paquet}}) {
      if (snapshot.contains(nom) && snapshot[nom].is_string()) *membre = snapshot[nom].get<std::string>();
    }
    if (snapshot.contains("structure") && snapshot["structure"].is_object()) {
      structure_changee = snapshot["structure"] != etat.structure;
      etat.structure = snapshot["structure"];
      etat.structure_serialisee.reset();
    }
    // The main device's lists, with the changes made here and not yet acknowledged laid over
    // them: a revocation pushed meanwhile takes effect at once.
    if (snapshot.contains("comptes") && snapshot["comptes"].is_array()) {
      etat.comptes = snapshot["comptes"];
      recouvrir_comptes(etat);
      revoquer_comptes_perdus(etat);
    }
    if (snapshot.contains("invitations") && snapshot["invitations"].is_array()) {
      etat.invitations = snapshot["invitations"];
      recouvrir_invitations(etat);
    }
    const bool avec_tables = snapshot.contains("tables") && snapshot["tables"].is_object();
    const auto partiels = snapshot.find("enregistrements_partiels");
    const bool avec_partiels = partiels != snapshot.end() && partiels->is_object();
    if (avec_tables || avec_partiels) {
      // Only the tables or records the main device changed since its previous snapshot: the rest
      // stays as it is. It already holds the queued changes, which replay to the same result.
      const bool sur_place = !avec_tables ||
                             (snapshot.contains("tables_partielles") && snapshot["tables_partielles"] == true);
      std::map<std::string, json> nouvelles;
      auto& tables = sur_place ? etat.tables : nouvelles;
      if (!sur_place) etat.tables_modules.clear();
      if (avec_tables) {
        for (const auto& [nom, valeur] : snapshot["tables"].items()) etat.tables_modules.insert(nom);
      }
      if (avec_partiels) {
        for (const auto& [nom, changements] : partiels->items()) etat.tables_modules.insert(nom);
      }
      if (avec_tables) {
        for (const auto& [nom, valeur] : snapshot["tables"].items()) tables[nom] = valeur;
        // Whole tables say nothing of which of their records changed.
        tables_entieres = !sur_place || !snapshot["tables"].empty();
      }
      if (avec_partiels) {
        for (const auto& [nom, changements] : partiels->items()) {
          appliquer_enregistrements(tables, nom, changements);
          if (!changements.is_object()) continue;
          for (const char* membre : {"ecrits", "supprimes"}) {
            const auto liste = changements.find(membre);
            if (liste == changements.end() || !liste->is_array()) continue;
            for (const auto& element : *liste) {
              const std::string id = element.is_string() ? element.get<std::string>() : texte_membre(element, "id");
              if (!id.empty()) nommes.emplace_back(nom, id);
            }
          }
        }
      }
      const bool avec_tombstones = snapshot.contains("tombstones") && snapshot["tombstones"].is_array();
      // Whether the snapshot gave this change's record anew (rather than keeping the server's).
      const auto rechargee = [&](const json& mutation) {
        if (!sur_place) return true;
        const std::string table = texte_membre(mutation, "table");
        if (avec_tables && snapshot["tables"].contains(table)) return true;
        if (!avec_partiels) return false;
        const auto changements = partiels->find(table);
        if (changements == partiels->end() || !changements->is_object()) return false;
        const std::string id = id_mutation(mutation);
        const auto ecrits = changements->find("ecrits");
        const auto supprimes = changements->find("supprimes");
        return (ecrits != changements->end() && ecrits->is_array() &&
                std::any_of(ecrits->begin(), ecrits->end(), [&](const json& e) { return meme_id(e, id); })) ||
               (supprimes != changements->end() && supprimes->is_array() &&
                std::find(supprimes->begin(), supprimes->end(), json(id)) != supprimes->end());
      };
      if (etat.mutations.is_array()) {
        for (const auto& mutation : etat.mutations) {
          if (!etat.retours.empty()) rebaser_retour(etat, tables, mutation, rechargee, avec_tombstones);
          rejouer_mutation(tables, mutation);
        }
      }
      if (!sur_place) etat.tables = std::move(nouvelles);
      etat.tables_serialisees.reset();
    }
    if (snapshot.contains("tombstones") && snapshot["tombstones"].is_array()) {
      etat.tombstones = snapshot["tombstones"];
      borner_tombstones(etat);
      etat.tombstones_serialises.reset();
    }
  }
  revision_suivante(etat);
  if (structure_changee) etat.revision_structure = etat.revision;
  if (tables_entieres) {
    relever_plancher(etat);
  } else {
    for (const auto& [table, id] : nommes) noter_modification(etat, table, id);
  }
}

std::optional<std::uint64_t> revision_demandee(std::string_view requete) {
  constexpr std::string_view cle = "revision=";
  while (!requete.empty()) {
    const auto fin = requete.find('&');
    const std::string_view paire = requete.substr(0, fin);
    requete = fin == std::string_view::npos ? std::string_view() : requete.substr(fin + 1);
    if (!paire.starts_with(cle)) continue;
    const std::string_view valeur = paire.substr(cle.size());
    std::uint64_t revision = 0;
    const auto [fin_lue, erreur] = std::from_chars(valeur.data(), valeur.data() + valeur.size(), revision);
    if (valeur.empty() || erreur != std::errc() || fin_lue != valeur.data() + valeur.size()) return std::nullopt;
    return revision;
  }
  return std::nullopt;
}

namespace {

// Enough for every session a small team opens; past it the memory starts again (phones then
// get one whole reply each).
constexpr std::size_t snapshots_servis_max = 512;

// 16 random bytes in hex, chosen once per run; the clock when the system's source fails (it
// only has to differ from the previous run's).
const std::string& instance_serveur(Contexte& contexte) {
  auto& instance = contexte.etat.instance;
  if (instance.empty()) {
    unsigned char octets[16] = {};
    std::string texte;
    if (contexte.services.aleatoire(octets, sizeof octets)) {
      static constexpr char chiffres[] = "0123456789abcdef";
      for (const unsigned char octet : octets) {
        texte += chiffres[octet >> 4];
        texte += chiffres[octet & 0x0f];
      }
    } else {
      texte = "h" + std::to_string(contexte.maintenant);
    }
    instance = std::move(texte);
  }
  return instance;
}

// The value of one parameter of a raw query ("delta=1&execution=ab"), when it is there.
std::optional<std::string_view> parametre(std::string_view requete, std::string_view nom) {
  while (!requete.empty()) {
    const auto fin = requete.find('&');
    const std::string_view paire = requete.substr(0, fin);
    requete = fin == std::string_view::npos ? std::string_view() : requete.substr(fin + 1);
    if (paire.size() > nom.size() && paire.starts_with(nom) && paire[nom.size()] == '=') {
      return paire.substr(nom.size() + 1);
    }
  }
  return std::nullopt;
}

// The records changed after revision `depuis`, each once, at its value in the copy now:
// `enregistrements` and `supprimes` by table. None when a table named is not a list.
std::optional<std::pair<json, json>> modifications_depuis(const EtatServeur& etat, std::uint64_t depuis) {
  std::map<std::string, std::unordered_set<std::string>> ids;
  for (auto it = etat.modifications.rbegin(); it != etat.modifications.rend() && it->revision > depuis; ++it) {
    ids[it->table].insert(it->id);
  }
  json ecrits = json::object();
  json supprimes = json::object();
  for (auto& [table, restants] : ids) {
    json liste_ecrits = json::array();
    if (const auto liste = etat.tables.find(table); liste != etat.tables.end()) {
      if (!liste->second.is_array()) return std::nullopt;
      // The first record with an id is the one the copy shows, as in the replay.
      for (const auto& enregistrement : liste->second) {
        if (restants.empty()) break;
        const auto id = enregistrement.is_object() ? enregistrement.find("id") : enregistrement.end();
        if (id == enregistrement.end() || !id->is_string()) continue;
        if (restants.erase(id->get_ref<const std::string&>()) > 0) liste_ecrits.push_back(enregistrement);
      }
    }
    if (!liste_ecrits.empty()) ecrits[table] = std::move(liste_ecrits);
    if (!restants.empty()) {
      std::vector<std::string> partis(restants.begin(), restants.end());
      std::sort(partis.begin(), partis.end());
      supprimes[table] = std::move(partis);
    }
  }
  return std::pair{std::move(ecrits), std::move(supprimes)};
}

}  // namespace

Reponse route_snapshot(Contexte& contexte, const Requete& requete) {
  auto verifiee = verifier_session(contexte, requete.jeton);
  if (auto* refus = std::get_if<Reponse>(&verifiee)) return std::move(*refus);
  const auto& session = std::get<SessionVerifiee>(verifiee);
  auto& etat = contexte.etat;
  const std::string empreinte = texte_membre(etat.sessions.at(session.index), "token");
  std::string compte = json_compact(compte_public(session.compte));
  const auto demandee = revision_demandee(requete.requete);
  // A phone that already shows this revision, sent to this session in this run with the same
  // account, gets a short reply instead of the whole store.
  if (demandee && *demandee == etat.revision) {
    const auto servi = etat.snapshots_servis.find(empreinte);
    if (servi != etat.snapshots_servis.end() && servi->second.revision == etat.revision &&
        servi->second.compte == compte) {
      return Reponse{200,
                     std::string(type_json),
                     "{\"inchange\":true,\"ok\":true,\"revision\":" + std::to_string(etat.revision) + "}",
                     {}};
    }
  }
  // A phone that knows changes record by record (`delta=1`) and shows an earlier revision of this
  // run gets only the records changed since; the run is named in its replies (`execution`), as
  // the same revision number in another run is another store.
  const bool par_modifications = parametre(requete.requete, "delta") == std::string_view("1");
  std::string execution;
  if (par_modifications) {
    execution = json_compact(json(instance_serveur(contexte)));
    if (etat.revision_suivie != etat.revision) relever_plancher(etat);
    const auto nommee = parametre(requete.requete, "execution");
    if (demandee && nommee && *nommee == instance_serveur(contexte) && *demandee >= etat.plancher_modifications &&
        *demandee < etat.revision) {
      if (auto modifications = modifications_depuis(etat, *demandee)) {
        // Members in name order, as every reply; the profile only when it changed since.
        std::string texte = "{\"compte\":" + compte + ",\"delta\":true,\"depuis\":" + std::to_string(*demandee) +
                            ",\"enregistrements\":" + json_compact(modifications->first) +
                            ",\"execution\":" + execution +
                            ",\"ok\":true,\"revision\":" + std::to_string(etat.revision);
        if (etat.revision_structure > *demandee) texte += ",\"structure\":" + json_compact(etat.structure);
        texte += ",\"supprimes\":" + json_compact(modifications->second) + "}";
        if (etat.snapshots_servis.size() >= snapshots_servis_max && !etat.snapshots_servis.contains(empreinte)) {
          etat.snapshots_servis.clear();
        }
        etat.snapshots_servis[empreinte] = EtatServeur::SnapshotServi{etat.revision, std::move(compte)};
        return Reponse{200, std::string(type_json), std::move(texte), {}};
      }
    }
  }
  // Made once per change and shared by the replies: the reply holds them, not a copy.
  if (!etat.tables_serialisees) {
    std::string texte = "{";
    for (const auto& [nom, valeur] : etat.tables) {
      if (texte.size() > 1) texte += ',';
      texte += json_compact(json(nom));
      texte += ':';
      texte += json_compact(valeur);
    }
    texte += '}';
    etat.tables_serialisees = std::make_shared<const std::string>(std::move(texte));
  }
  if (!etat.structure_serialisee)
    etat.structure_serialisee = std::make_shared<const std::string>(json_compact(etat.structure));
  if (!etat.tombstones_serialises) {
    etat.tombstones_serialises = std::make_shared<const std::string>(json_compact(etat.tombstones));
  }
  static const auto avant_tables = std::make_shared<const std::string>(",\"tables\":");
  static const auto avant_tombstones = std::make_shared<const std::string>(",\"tombstones\":");
  static const auto fin = std::make_shared<const std::string>("}");
  // Members in name order, as every reply: compte, (execution,) ok, revision, structure, tables,
  // tombstones. The run's name only for a phone that asks record by record: older ones get the
  // reply as it always was.
  Reponse reponse{200,
                  std::string(type_json),
                  "{\"compte\":" + compte + (par_modifications ? ",\"execution\":" + execution : std::string()) +
                      ",\"ok\":true,\"revision\":" + std::to_string(etat.revision) + ",\"structure\":",
                  {}};
  reponse.suite = {etat.structure_serialisee,  avant_tables, etat.tables_serialisees, avant_tombstones,
                   etat.tombstones_serialises, fin};
  if (etat.snapshots_servis.size() >= snapshots_servis_max && !etat.snapshots_servis.contains(empreinte)) {
    etat.snapshots_servis.clear();
  }
  etat.snapshots_servis[empreinte] = EtatServeur::SnapshotServi{etat.revision, std::move(compte)};
  return reponse;
}

Reponse route_mutate(Contexte& contexte, const Requete& requete) {
  const json& corps = objet_corps(requete);
  auto verifiee = verifier_session(contexte, requete.jeton);
  if (auto* refus = std::get_if<Reponse>(&verifiee)) return std::move(*refus);
  const json& compte = std::get<SessionVerifiee>(verifiee).compte;

  // An unknown, damaged or missing role has no right: refused as a reader.
  const Droits droits = droits_du_role(compte.is_object() && compte.contains("role") ? compte["role"] : json());
  const std::string utilisateur = compte.contains("identifiant") && compte["identifiant"].is_string()
                                      ? compte["identifiant"].get<std::string>()
                                      : "collab";
  const Changement changement = lire_changement(corps);
  auto& etat = contexte.etat;
  if (changement.type == "lot") {
    // A batch names the table of its first part, so that a server that does not know batches
    // answers "Type de mutation inconnu." and the phone sends the parts one by one.
    if (!droits.ecrire) return reponse_erreur(403, "Rôle Lecteur : accès strictement en lecture seule.");
    Changement entete = changement;
    entete.table = "lot";
    if (auto refus = refus_forme(droits, entete)) return std::move(*refus);
    if (deja_applique(etat, changement.op_uuid)) return idempotente(contexte, changement.op_uuid);
    return route_lot(contexte, corps, droits, changement.op_uuid, utilisateur);
  }
  if (auto refus = refus_forme(droits, changement)) return std::move(*refus);
  if (deja_applique(etat, changement.op_uuid)) return idempotente(contexte, changement.op_uuid);
  if (auto refus = refus_contenu(etat, changement)) return std::move(*refus);
  if (file_pleine(etat)) return reponse_file_pleine();
  if (auto conflit = refus_version(etat, changement)) return std::move(*conflit);
  RetourModification retour{changement.op_uuid, {}, {}};
  auto [file, stocke] = appliquer(contexte, changement, utilisateur, retour);
  file["utilisateur"] = utilisateur;
  json reponse = changement.type == "upsert" ? json{{"record", std::move(stocke)}} : json::object();
  return accepter(contexte, std::move(file), std::move(reponse), std::move(retour));
}

namespace {

constexpr const char* membres_identifiants[] = {"sel_hex", "pin_hash_hex", "mot_de_passe_hash_hex", "premier_acces"};

int rang_statut(const std::string& statut) {
  if (statut == "consommee" || statut == "annulee") return 3;
  if (statut == "expiree") return 2;
  if (statut == "reservee") return 1;
  return 0;
}

}  // namespace

json identifiants_du_compte(const json& compte) {
  json identifiants{{"id", texte_membre(compte, "id")}, {"identifiant", texte_membre(compte, "identifiant")}};
  for (const char* nom : membres_identifiants) {
    if (compte.is_object() && compte.contains(nom)) identifiants[nom] = compte[nom];
  }
  return identifiants;
}

void marquer_comptes_modifies(EtatServeur& etat, const json& compte) {
  etat.comptes_en_attente[texte_membre(compte, "id")] = identifiants_du_compte(compte);
  etat.position_comptes = ++etat.position;
}

void marquer_invitations_modifiees(EtatServeur& etat, const json& invitation) {
  etat.invitations_en_attente[texte_membre(invitation, "code")] = invitation;
  etat.position_invitations = ++etat.position;
}

void recouvrir_comptes(EtatServeur& etat) {
  if (etat.comptes_en_attente.empty() || !etat.comptes.is_array()) return;
  for (auto& compte : etat.comptes) {
    if (!compte.is_object() || !compte.contains("id") || !compte["id"].is_string()) continue;
    const auto attente = etat.comptes_en_attente.find(compte["id"].get<std::string>());
    if (attente == etat.comptes_en_attente.end()) continue;
    for (const char* nom : membres_identifiants) {
      if (attente->second.contains(nom)) compte[nom] = attente->second[nom];
    }
  }
}

void recouvrir_invitations(EtatServeur& etat) {
  if (etat.invitations_en_attente.empty() || !etat.invitations.is_array()) return;
  for (auto& invitation : etat.invitations) {
    if (!invitation.is_object() || !invitation.contains("code") || !invitation["code"].is_string()) continue;
    const auto attente = etat.invitations_en_attente.find(invitation["code"].get<std::string>());
    if (attente == etat.invitations_en_attente.end()) continue;
    const std::string serveur = texte_membre(attente->second, "statut");
    const std::string maitre = texte_membre(invitation, "statut");
    if (rang_statut(maitre) > rang_statut(serveur)) {
      // Consumed or cancelled on the main device meanwhile: handed back as it is there.
      attente->second["statut"] = maitre;
    } else {
      invitation["statut"] = serveur;
    }
  }
}

namespace {

json liste_en_attente(const std::map<std::string, json>& attente) {
  if (attente.empty()) return nullptr;
  json liste = json::array();
  for (const auto& [cle, valeur] : attente) liste.push_back(valeur);
  return liste;
}

std::uint64_t position_mutation(const json& mutation) {
  const auto position = entier_membre(mutation, "position");
  return position ? *position : 0;
}

}  // namespace

json tirer_mutations(Contexte& contexte, const Acquittements& acquittements) {
  auto& etat = contexte.etat;
  if (!etat.mutations.is_array()) {
    etat.mutations = json::array();
    etat.generations_file.clear();
  }
  auto& file = etat.mutations.get_ref<json::array_t&>();
  bool change = false;
  const auto retirer_tete = [&](std::size_t nombre) {
    if (nombre == 0) return;
    file.erase(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(nombre));
    etat.generations_file.erase(
        etat.generations_file.begin(),
        etat.generations_file.begin() + static_cast<std::ptrdiff_t>(std::min(nombre, etat.generations_file.size())));
    change = true;
  };
  // What the main device says it stored leaves memory and, with the next write, the file; never
  // a change it was not handed (a position from another run names other changes).
  if (acquittements.mutations) {
    const std::uint64_t limite = std::min(*acquittements.mutations, etat.position_remise);
    std::size_t acquittees = 0;
    while (acquittees < file.size() && position_mutation(file[acquittees]) <= limite) ++acquittees;
    retirer_tete(acquittees);
  }
  if (acquittements.comptes && !etat.comptes_en_attente.empty() &&
      etat.position_comptes == etat.position_comptes_remise && etat.position_comptes <= *acquittements.comptes) {
    etat.comptes_en_attente.clear();
    change = true;
  }
  if (acquittements.invitations && !etat.invitations_en_attente.empty() &&
      etat.position_invitations == etat.position_invitations_remise &&
      etat.position_invitations <= *acquittements.invitations) {
    etat.invitations_en_attente.clear();
    change = true;
  }
  // Only changes already on disk are handed over: one whose write then fails is undone here,
  // and must not have reached the main device.
  const std::uint64_t reglee = generation_reglee(contexte.validation);
  std::size_t remises = 0;
  while (remises < file.size() &&
         (remises >= etat.generations_file.size() || etat.generations_file[remises] <= reglee)) {
    ++remises;
  }
  std::uint64_t position = 0;
  json mutations = json::array();
  for (std::size_t i = 0; i < remises; ++i) {
    position = std::max(position, position_mutation(file[i]));
    mutations.push_back(file[i]);
  }
  etat.position_remise = std::max(etat.position_remise, position);
  json resultat = json::object();
  resultat["comptes_maj"] = liste_en_attente(etat.comptes_en_attente);
  resultat["invitations_maj"] = liste_en_attente(etat.invitations_en_attente);
  if (!etat.comptes_en_attente.empty()) {
    resultat["position_comptes"] = etat.position_comptes;
    etat.position_comptes_remise = etat.position_comptes;
  }
  if (!etat.invitations_en_attente.empty()) {
    resultat["position_invitations"] = etat.position_invitations;
    etat.position_invitations_remise = etat.position_invitations;
  }
  if (!acquittements.present()) {
    // Handed over once: nothing comes back.
    retirer_tete(remises);
    change = change || !etat.comptes_en_attente.empty() || !etat.invitations_en_attente.empty();
    etat.comptes_en_attente.clear();
    etat.invitations_en_attente.clear();
  }
  resultat["sessions"] = sessions_actives(etat, contexte.maintenant);
  resultat["revision"] = etat.revision;
  resultat["instance"] = instance_serveur(contexte);
  resultat["position"] = position;
  resultat["mutations"] = std::move(mutations);
  // The file keeps what was not handed over or not acknowledged: once gone it must not come back.
  if (change) contexte.ecriture = demander_ecriture(etat, contexte.services, contexte.validation);
  return resultat;
}

}  // namespace movara::wifi
