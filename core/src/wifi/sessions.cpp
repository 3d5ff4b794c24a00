#include "wifi/sessions.hpp"

#include <array>

#include "commun/limites.hpp"
#include "wifi/empreinte.hpp"
#include "wifi/etat_fichier.hpp"
#include "wifi/texte.hpp"
#include "wifi/valeurs.hpp"

namespace movara::wifi {

namespace {

constexpr const char* message_revoque_proprietaire = "Ce compte a été révoqué par le Propriétaire.";

bool compte_actif(const json& compte) { return vrai_membre(compte, "actif"); }

json* compte_par_identifiant(EtatServeur& etat, const std::string& identifiant) {
  if (!etat.comptes.is_array()) return nullptr;
  for (auto& compte : etat.comptes) {
    if (minuscules(texte_membre(compte, "identifiant")) == identifiant) return &compte;
  }
  return nullptr;
}

const json* compte_par_id(const EtatServeur& etat, const std::string& id) {
  if (!etat.comptes.is_array()) return nullptr;
  for (const auto& compte : etat.comptes) {
    if (compte.is_object() && compte.contains("id") && compte["id"].is_string() && compte["id"] == id) return &compte;
  }
  return nullptr;
}

std::uint64_t inactivite(const json& session, std::uint64_t maintenant) {
  const auto activite = entier_membre(session, "derniere_activite_ms");
  if (!session.contains("derniere_activite_ms")) return maintenant;
  if (!activite || *activite > maintenant) return 0;
  return maintenant - *activite;
}

// The first `identifiant` of the query, decoded like paths, trimmed and lower-cased.
std::string identifiant_requete(std::string_view requete) {
  while (true) {
    const auto fin = requete.find('&');
    const std::string_view partie = requete.substr(0, fin);
    const auto egal = partie.find('=');
    if (partie.substr(0, egal) == "identifiant") {
      const std::string_view valeur = egal == std::string_view::npos ? std::string_view() : partie.substr(egal + 1);
      return minuscules(rogner(decoder_pourcent(valeur)));
    }
    if (fin == std::string_view::npos) return {};
    requete.remove_prefix(fin + 1);
  }
}

json reponse_sel(const json& compte) {
  return json{{"ok", true},
              {"sel_hex", texte_membre(compte, "sel_hex")},
              {"a_mot_de_passe", !texte_membre(compte, "mot_de_passe_hash_hex").empty()},
              {"premier_acces", vrai_membre(compte, "premier_acces")}};
}

std::string nouveau_jeton(const ServicesServeur& services) {
  std::array<unsigned char, limites::octets_jeton> octets{};
  services.aleatoire(octets.data(), octets.size());
  return hexadecimal(std::string_view(reinterpret_cast<const char*>(octets.data()), octets.size()));
}

}  // namespace

bool session_active(const json& session, std::uint64_t maintenant) {
  if (!session.is_object() || vrai_membre(session, "revoquee")) return false;
  const auto expire = entier_membre(session, "expire_le_ms");
  if (!expire || *expire <= maintenant) return false;
  return inactivite(session, maintenant) <= limites::session_inactivite_max_ms;
}

json compte_public(const json& compte) {
  json copie = compte;
  if (copie.is_object()) {
    copie.erase("sel_hex");
    copie.erase("pin_hash_hex");
    copie.erase("mot_de_passe_hash_hex");
  }
  return copie;
}

std::variant<SessionVerifiee, Reponse> verifier_session(Contexte& contexte, std::string_view jeton) {
  if (jeton.empty()) return reponse_erreur(401, "Jeton de session manquant.");
  auto& sessions = contexte.etat.sessions;
  const std::string empreinte = empreinte_hex(jeton);
  std::size_t index = 0;
  bool trouvee = false;
  if (sessions.is_array()) {
    for (; index < sessions.size(); ++index) {
      if (egal_temps_constant(texte_membre(sessions[index], "token"), empreinte)) {
        trouvee = true;
        break;
      }
    }
  }
  if (!trouvee) return reponse_erreur(401, "Session inconnue ou expirée.");
  json& session = sessions[index];
  if (vrai_membre(session, "revoquee")) return reponse_erreur(401, "Session révoquée par le Propriétaire.");

  const std::uint64_t maintenant = contexte.maintenant;
  if (entier_membre(session, "expire_le_ms").value_or(0) < maintenant) {
    session["revoquee"] = true;
    return reponse_erreur(401, "Session expirée (durée maximale de 24 heures atteinte).");
  }
  if (inactivite(session, maintenant) > limites::session_inactivite_max_ms) {
    session["revoquee"] = true;
    return reponse_erreur(401, "Session expirée après 5 minutes d'inactivité.");
  }
  const json* compte = compte_par_id(contexte.etat, texte_membre(session, "compte_id"));
  if (compte == nullptr) return reponse_erreur(401, "Compte collaborateur introuvable.");
  if (!compte_actif(*compte)) {
    session["revoquee"] = true;
    return reponse_erreur(401, message_revoque_proprietaire);
  }
  session["derniere_activite_ms"] = maintenant;
  return SessionVerifiee{index, *compte};
}

Reponse route_salt(Contexte& contexte, const Requete& requete) {
  const std::string identifiant = identifiant_requete(requete.requete);
  const json* compte = compte_par_identifiant(contexte.etat, identifiant);
  if (compte == nullptr) return reponse_erreur(404, "Identifiant collaborateur introuvable sur l'appareil maître.");
  if (!compte_actif(*compte)) return reponse_erreur(403, message_revoque_proprietaire);
  return reponse_json(200, reponse_sel(*compte));
}

Reponse route_rejoindre(Contexte& contexte, const Requete& requete) {
  const json corps = corps_objet(requete.corps);
  const std::string code(rogner(texte_membre(corps, "code")));
  auto& etat = contexte.etat;

  json* invitation = nullptr;
  if (etat.invitations.is_array()) {
    for (auto& candidate : etat.invitations) {
      if (candidate.is_object() && candidate.contains("code") && candidate["code"].is_string() &&
          candidate["code"] == code) {
        invitation = &candidate;
        break;
      }
    }
  }
  if (invitation == nullptr) return reponse_erreur(404, "Code d'invitation introuvable sur l'appareil maître.");

  const std::string statut = texte_membre(*invitation, "statut");
  if (statut == "consommee") return reponse_erreur(400, "Cette invitation a déjà été utilisée.");
  if (statut == "annulee") return reponse_erreur(400, "Cette invitation a été annulée.");
  const auto expire = entier_membre(*invitation, "expire_le_ms");
  if (expire && *expire != 0 && *expire < contexte.maintenant) {
    (*invitation)["statut"] = "expiree";
    etat.invitations_modifiees = true;
    return reponse_erreur(
        400, "Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.");
  }

  const json* compte = nullptr;
  const std::string collaborateur = texte_membre(*invitation, "collaborateur_id");
  if (invitation->contains("collaborateur_id") && (*invitation)["collaborateur_id"].is_string()) {
    compte = compte_par_id(etat, collaborateur);
  }
  if (compte == nullptr) compte = compte_par_identifiant(etat, minuscules(texte_membre(*invitation, "identifiant")));
  if (compte == nullptr) return reponse_erreur(404, "Compte collaborateur associé introuvable.");
  if (!compte_actif(*compte)) return reponse_erreur(403, "Ce compte collaborateur a été révoqué.");

  (*invitation)["statut"] = "reservee";
  etat.invitations_modifiees = true;
  json reponse = reponse_sel(*compte);
  reponse["identifiant"] = texte_membre(*compte, "identifiant");
  reponse["nom_complet"] = texte_membre(*compte, "nom_complet");
  const std::string role = texte_membre(*compte, "role");
  reponse["role"] = (compte->contains("role") && (*compte)["role"].is_string()) ? role : "operateur";
  return reponse_json(200, reponse);
}

Reponse route_login(Contexte& contexte, const Requete& requete) {
  const json corps = corps_objet(requete.corps);
  auto& etat = contexte.etat;
  const std::string identifiant = minuscules(rogner(texte_membre(corps, "identifiant")));
  const std::string code_invite(rogner(texte_membre(corps, "code_invite")));
  const std::string pin = texte_membre(corps, "pin_hash_hex");
  const std::string mot_de_passe = texte_membre(corps, "mot_de_passe_hash_hex");
  std::string appareil = "Appareil collaborateur";
  if (corps.contains("device_label") && corps["device_label"].is_string()) {
    appareil = premiers_caracteres(corps["device_label"].get<std::string>(), limites::libelle_appareil_max);
  }

  json* compte = compte_par_identifiant(etat, identifiant);
  if (compte == nullptr) return reponse_erreur(401, "Identifiant introuvable sur l'appareil maître.");
  if (!compte_actif(*compte)) return reponse_erreur(403, "Ce compte collaborateur a été révoqué par le Propriétaire.");

  if (pin.empty() || !egal_temps_constant(pin, texte_membre(*compte, "pin_hash_hex"))) {
    return reponse_erreur(401, "Code PIN incorrect.");
  }
  const std::string attendu = texte_membre(*compte, "mot_de_passe_hash_hex");
  if (!attendu.empty() && !egal_temps_constant(mot_de_passe, attendu)) {
    return reponse_erreur(401, "Mot de passe incorrect.");
  }

  if (vrai_membre(*compte, "premier_acces")) {
    const std::string sel = texte_membre(corps, "nouveau_sel_hex");
    const std::string nouveau_pin = texte_membre(corps, "nouveau_pin_hash_hex");
    const std::string nouveau_mdp = texte_membre(corps, "nouveau_mdp_hash_hex");
    if (sel.empty() || nouveau_pin.empty() || nouveau_mdp.empty()) {
      return reponse_erreur(400,
                            "Premier accès : vous devez définir votre nouveau mot de passe personnel (6+ caractères) "
                            "et votre nouveau PIN à 6 chiffres.");
    }
    (*compte)["sel_hex"] = sel;
    (*compte)["pin_hash_hex"] = nouveau_pin;
    (*compte)["mot_de_passe_hash_hex"] = nouveau_mdp;
    (*compte)["premier_acces"] = false;
    etat.comptes_modifies = true;
  }

  if (!code_invite.empty() && etat.invitations.is_array()) {
    for (auto& invitation : etat.invitations) {
      if (invitation.is_object() && invitation.contains("code") && invitation["code"].is_string() &&
          invitation["code"] == code_invite) {
        invitation["statut"] = "consommee";
        etat.invitations_modifiees = true;
      }
    }
  }

  // The device gets the token; the server keeps only its fingerprint.
  const std::string jeton = nouveau_jeton(contexte.services);
  const std::uint64_t maintenant = contexte.maintenant;
  const std::string role = texte_membre(*compte, "role");
  json session{{"token", empreinte_hex(jeton)},
               {"compte_id", texte_membre(*compte, "id")},
               {"identifiant", texte_membre(*compte, "identifiant")},
               {"nom_complet", texte_membre(*compte, "nom_complet")},
               {"role", (compte->contains("role") && (*compte)["role"].is_string()) ? role : "operateur"},
               {"device_label", appareil},
               {"cree_le_ms", maintenant},
               {"derniere_activite_ms", maintenant},
               {"expire_le_ms", maintenant + limites::session_duree_max_ms},
               {"revoquee", false}};
  if (!etat.sessions.is_array()) etat.sessions = json::array();
  etat.sessions.push_back(std::move(session));
  ecrire_etat(etat, contexte.services);

  return reponse_json(200, json{{"ok", true},
                                {"token", jeton},
                                {"compte", compte_public(*compte)},
                                {"structure", etat.structure},
                                {"revision", etat.revision}});
}

Reponse route_logout(Contexte& contexte, const Requete& requete) {
  if (!requete.jeton.empty()) revoquer_jeton(contexte.etat, empreinte_hex(requete.jeton));
  ecrire_etat(contexte.etat, contexte.services);
  return reponse_json(200, json{{"ok", true}});
}

bool revoquer_jeton(EtatServeur& etat, std::string_view jeton_ou_empreinte) {
  if (jeton_ou_empreinte.empty() || !etat.sessions.is_array()) return false;
  const std::string empreinte = empreinte_hex(jeton_ou_empreinte);
  bool marquee = false;
  for (auto& session : etat.sessions) {
    const std::string gardee = texte_membre(session, "token");
    if (gardee.empty()) continue;
    // Both comparisons always run: the time taken does not tell which form matched.
    const bool par_empreinte = egal_temps_constant(gardee, jeton_ou_empreinte);
    const bool par_jeton = egal_temps_constant(gardee, empreinte);
    if (par_empreinte || par_jeton) {
      session["revoquee"] = true;
      marquee = true;
    }
  }
  return marquee;
}

void revoquer_comptes_perdus(EtatServeur& etat) {
  if (!etat.sessions.is_array()) return;
  for (auto& session : etat.sessions) {
    if (!session.is_object()) continue;
    const json* compte = compte_par_id(etat, texte_membre(session, "compte_id"));
    if (compte == nullptr || !compte_actif(*compte)) session["revoquee"] = true;
  }
}

}  // namespace movara::wifi
