#include "wifi/donnees.hpp"

#include <algorithm>
#include <variant>

#include "commun/limites.hpp"
#include "wifi/etat_fichier.hpp"
#include "wifi/sessions.hpp"
#include "wifi/texte.hpp"
#include "wifi/valeurs.hpp"

namespace movara::wifi {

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

void retirer_tombstones(EtatServeur& etat, const std::string& table, const std::string& id) {
  if (!etat.tombstones.is_array()) {
    etat.tombstones = json::array();
    return;
  }
  auto& elements = etat.tombstones.get_ref<json::array_t&>();
  elements.erase(std::remove_if(elements.begin(), elements.end(),
                                [&](const json& t) { return texte_membre(t, "table") == table && meme_id(t, id); }),
                 elements.end());
}

bool deja_applique(const EtatServeur& etat, const std::string& op_uuid) {
  return std::find(etat.applied_op_uuids.begin(), etat.applied_op_uuids.end(), op_uuid) !=
         etat.applied_op_uuids.end();
}

Reponse accepter(Contexte& contexte, json mutation, json reponse) {
  auto& etat = contexte.etat;
  if (!etat.mutations.is_array()) etat.mutations = json::array();
  etat.mutations.push_back(std::move(mutation));
  ++etat.revision;
  ecrire_etat(etat, contexte.services);
  reponse["ok"] = true;
  reponse["revision"] = etat.revision;
  return reponse_json(200, reponse);
}

Reponse upsert(Contexte& contexte, const json& corps, const std::string& table, const std::string& op_uuid,
               const std::string& utilisateur) {
  auto& etat = contexte.etat;
  const auto membre_record = corps.find("record");
  if (membre_record == corps.end() || !membre_record->is_object()) return reponse_erreur(400, "Enregistrement manquant.");
  json enregistrement = *membre_record;
  const std::string id = texte_membre(enregistrement, "id");
  if (id.empty()) return reponse_erreur(400, "Identifiant d'enregistrement manquant.");
  const auto lue = entier_membre(corps, "base_version");
  const bool avec_base = lue.has_value();
  const std::uint64_t base = lue.value_or(0);
  const bool force = vrai_membre(corps, "force");

  etat.tables_serialisees.clear();
  json& liste = etat.tables.try_emplace(table, json::array()).first->second;
  // The main device's snapshot may carry anything: the server refuses rather than guesses.
  if (!liste.is_array()) {
    return reponse_erreur(400, "Table « " + table + " » illisible sur l'appareil maître : modification refusée.");
  }
  const std::string maintenant = iso_utc(contexte.maintenant);
  auto& elements = liste.get_ref<json::array_t&>();
  const auto trouve = std::find_if(elements.begin(), elements.end(), [&](const json& e) { return meme_id(e, id); });

  std::uint64_t version = 1;
  std::string cree_le = maintenant;
  if (trouve != elements.end()) {
    const std::uint64_t courante = entier_membre(*trouve, "version_enregistrement").value_or(1);
    if (avec_base && !force && base < courante) {
      return reponse_json(409, json{{"ok", false},
                                    {"conflit", true},
                                    {"erreur", "Conflit de version : cette fiche a été modifiée ailleurs."},
                                    {"current", *trouve},
                                    {"revision", etat.revision}});
    }
    version = std::max(courante, base) + 1;
    if (trouve->contains("cree_le") && (*trouve)["cree_le"].is_string()) cree_le = (*trouve)["cree_le"];
  }
  enregistrement["version_enregistrement"] = version;
  enregistrement["op_uuid"] = op_uuid;
  enregistrement["cree_le"] = cree_le;
  enregistrement["modifie_le"] = maintenant;
  enregistrement["est_formation"] = false;
  if (trouve != elements.end()) {
    *trouve = enregistrement;
  } else {
    elements.push_back(enregistrement);
  }
  retirer_tombstones(etat, table, id);
  etat.applied_op_uuids.push_back(op_uuid);
  while (etat.applied_op_uuids.size() > limites::operations_appliquees_max) etat.applied_op_uuids.pop_front();

  json file{{"op_uuid", op_uuid},
            {"type", "upsert"},
            {"table", table},
            {"record", enregistrement},
            {"utilisateur", utilisateur}};
  return accepter(contexte, std::move(file), json{{"record", std::move(enregistrement)}});
}

Reponse supprimer(Contexte& contexte, const json& corps, const std::string& table, const std::string& op_uuid,
                  const std::string& utilisateur) {
  auto& etat = contexte.etat;
  const std::string id = texte_membre(corps, "id");
  if (id.empty()) return reponse_erreur(400, "Identifiant à supprimer manquant.");
  if (const auto liste = etat.tables.find(table); liste != etat.tables.end() && liste->second.is_array()) {
    retirer_id(liste->second, id);
    etat.tables_serialisees.clear();
  }
  retirer_tombstones(etat, table, id);
  etat.tombstones.push_back(json{{"table", table},
                                 {"id", id},
                                 {"deleted_at", iso_utc(contexte.maintenant)},
                                 {"deleted_by", utilisateur}});
  etat.applied_op_uuids.push_back(op_uuid);
  json file{{"op_uuid", op_uuid}, {"type", "delete"}, {"table", table}, {"id", id}, {"utilisateur", utilisateur}};
  return accepter(contexte, std::move(file), json::object());
}

}  // namespace

void rejouer_mutation(std::map<std::string, json>& tables, const json& mutation) {
  const std::string type = texte_membre(mutation, "type");
  const std::string table = texte_membre(mutation, "table");
  if (type == "upsert") {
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

void charger_snapshot(EtatServeur& etat, const json& snapshot) {
  if (snapshot.is_object()) {
    for (auto [nom, membre] : {std::pair{"app_nom", &etat.app_nom}, std::pair{"app_version", &etat.app_version},
                               std::pair{"identifiant_paquet", &etat.identifiant_paquet}}) {
      if (snapshot.contains(nom) && snapshot[nom].is_string()) *membre = snapshot[nom].get<std::string>();
    }
    if (snapshot.contains("structure") && snapshot["structure"].is_object()) etat.structure = snapshot["structure"];
    // Changes made here and not yet pulled win over the main device's older lists.
    if (!etat.comptes_modifies && snapshot.contains("comptes") && snapshot["comptes"].is_array()) {
      etat.comptes = snapshot["comptes"];
      revoquer_comptes_perdus(etat);
    }
    if (!etat.invitations_modifiees && snapshot.contains("invitations") && snapshot["invitations"].is_array()) {
      etat.invitations = snapshot["invitations"];
    }
    if (snapshot.contains("tables") && snapshot["tables"].is_object()) {
      std::map<std::string, json> tables;
      for (const auto& [nom, valeur] : snapshot["tables"].items()) tables.emplace(nom, valeur);
      if (etat.mutations.is_array()) {
        for (const auto& mutation : etat.mutations) rejouer_mutation(tables, mutation);
      }
      etat.tables = std::move(tables);
      etat.tables_serialisees.clear();
    }
    if (snapshot.contains("tombstones") && snapshot["tombstones"].is_array()) etat.tombstones = snapshot["tombstones"];
  }
  ++etat.revision;
}

Reponse route_snapshot(Contexte& contexte, const Requete& requete) {
  auto verifiee = verifier_session(contexte, requete.jeton);
  if (auto* refus = std::get_if<Reponse>(&verifiee)) return std::move(*refus);
  const auto& session = std::get<SessionVerifiee>(verifiee);
  auto& etat = contexte.etat;
  if (etat.tables_serialisees.empty()) {
    std::string& texte = etat.tables_serialisees;
    texte = "{";
    for (const auto& [nom, valeur] : etat.tables) {
      if (texte.size() > 1) texte += ',';
      texte += json_compact(json(nom));
      texte += ':';
      texte += json_compact(valeur);
    }
    texte += '}';
  }
  // Members in name order, as every reply: compte, ok, revision, structure, tables, tombstones.
  std::string corps = "{\"compte\":" + json_compact(compte_public(session.compte)) + ",\"ok\":true,\"revision\":" +
                      std::to_string(etat.revision) + ",\"structure\":" + json_compact(etat.structure) + ",\"tables\":";
  corps.reserve(corps.size() + etat.tables_serialisees.size() + 64);
  corps += etat.tables_serialisees;
  corps += ",\"tombstones\":" + json_compact(etat.tombstones) + "}";
  return Reponse{200, std::string(type_json), std::move(corps)};
}

Reponse route_mutate(Contexte& contexte, const Requete& requete) {
  const json corps = corps_objet(requete.corps);
  auto verifiee = verifier_session(contexte, requete.jeton);
  if (auto* refus = std::get_if<Reponse>(&verifiee)) return std::move(*refus);
  const json& compte = std::get<SessionVerifiee>(verifiee).compte;

  const std::string role = compte.contains("role") && compte["role"].is_string() ? compte["role"].get<std::string>()
                                                                                 : "lecteur";
  const std::string utilisateur = compte.contains("identifiant") && compte["identifiant"].is_string()
                                      ? compte["identifiant"].get<std::string>()
                                      : "collab";
  const std::string type = texte_membre(corps, "type");
  const std::string table = texte_membre(corps, "table");
  const std::string op_uuid = texte_membre(corps, "op_uuid");

  if (role == "lecteur") return reponse_erreur(403, "Rôle Lecteur : accès strictement en lecture seule.");
  if (type == "delete" && role == "operateur") {
    return reponse_erreur(403, "Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire.");
  }
  if (table.empty() || op_uuid.empty()) return reponse_erreur(400, "Paramètres de mutation incomplets (table/op_uuid).");
  if (deja_applique(contexte.etat, op_uuid)) {
    return reponse_json(200, json{{"ok", true}, {"idempotent", true}, {"revision", contexte.etat.revision}});
  }
  if (type == "upsert") return upsert(contexte, corps, table, op_uuid, utilisateur);
  if (type == "delete") return supprimer(contexte, corps, table, op_uuid, utilisateur);
  return reponse_erreur(400, "Type de mutation inconnu.");
}

json tirer_mutations(Contexte& contexte) {
  auto& etat = contexte.etat;
  json mutations = etat.mutations.is_array() ? std::move(etat.mutations) : json::array();
  etat.mutations = json::array();
  json resultat = json::object();
  resultat["comptes_maj"] = etat.comptes_modifies ? etat.comptes : json(nullptr);
  resultat["invitations_maj"] = etat.invitations_modifiees ? etat.invitations : json(nullptr);
  etat.comptes_modifies = false;
  etat.invitations_modifiees = false;
  resultat["sessions"] = sessions_actives(etat, contexte.maintenant);
  resultat["revision"] = etat.revision;
  // The queue is kept in the state file until pulled: once pulled it must not come back.
  const bool videe = !mutations.empty();
  resultat["mutations"] = std::move(mutations);
  if (videe) ecrire_etat(etat, contexte.services);
  return resultat;
}

}  // namespace movara::wifi
