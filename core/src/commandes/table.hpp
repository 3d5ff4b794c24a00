#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "commun/resultat.hpp"
#include "plateforme/chemins.hpp"
#include "plateforme/environnement.hpp"
#include "plateforme/lanceur.hpp"
#include "wifi/runtime.hpp"

namespace movara {

using json = nlohmann::json;

// What the commands may reach: the LAN server's shared state and the platform services.
struct ContexteCommandes {
  std::shared_ptr<wifi::WifiRuntime> wifi;
  LectureEnvironnement environnement;
  std::filesystem::path dossier_temporaire;
  std::shared_ptr<Lanceur> lanceur;
  // The user's folders as the system knows them; empty: the environment alone decides.
  LectureDossierConnu dossiers_connus;
};

ContexteCommandes contexte_systeme(std::shared_ptr<wifi::WifiRuntime> wifi);

// A command returns a value (text, or null for nothing) or the error text shown to the user.
using Commande = std::function<Resultat<json>(const json& arguments, ContexteCommandes& contexte)>;

// The named commands offered to the interface. Callable from any thread.
class TableCommandes {
 public:
  explicit TableCommandes(ContexteCommandes contexte);

  void ajouter(std::string nom, Commande commande);
  bool contient(const std::string& nom) const;

  // Runs a command; an unknown name and any escaping exception become error texts here,
  // the one place where the command boundary catches.
  Resultat<json> executer(const std::string& nom, const json& arguments);

  ContexteCommandes& contexte() { return m_contexte; }

 private:
  ContexteCommandes m_contexte;
  std::map<std::string, Commande, std::less<>> m_commandes;
};

// The table with every command of the program.
std::unique_ptr<TableCommandes> table_complete(ContexteCommandes contexte);

// Arguments as the interface sends them.
Resultat<std::string> argument_texte(const json& arguments, const char* nom);
Resultat<bool> argument_booleen(const json& arguments, const char* nom, bool defaut);

}  // namespace movara
