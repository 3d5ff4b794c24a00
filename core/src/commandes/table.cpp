/*
 * Builds and runs the table of named commands the interface calls. contexte_systeme gathers the
 * platform services into one ContexteCommandes, and table_complete moves it into a TableCommandes
 * and registers the file and Wi-Fi commands. executer then looks a name up, refuses arguments that
 * are not a JSON object and runs the command with the shared context, turning any escaping
 * exception into an error text. argument_texte and argument_booleen each read one argument and
 * treat a null like an absent key.
 */
#include "commandes/table.hpp"

#include <exception>

#include "commandes/fichiers.hpp"
#include "commandes/wifi.hpp"

namespace movara {

ContexteCommandes contexte_systeme(std::shared_ptr<wifi::WifiRuntime> wifi) {
  std::error_code code;
  auto temporaire = std::filesystem::temp_directory_path(code);
  // When no temporary folder can be found, the working directory takes its place, so the context
  // is still built.
  if (code) temporaire = ".";
  return ContexteCommandes{std::move(wifi), lire_variable_systeme, temporaire, lanceur_systeme(),
                           dossiers_connus_systeme()};
}

TableCommandes::TableCommandes(ContexteCommandes contexte) : m_contexte(std::move(contexte)) {}

void TableCommandes::ajouter(std::string nom, Commande commande) {
  // Adding a name again replaces the earlier command.
  m_commandes.insert_or_assign(std::move(nom), std::move(commande));
}

bool TableCommandes::contient(const std::string& nom) const { return m_commandes.contains(nom); }

Resultat<json> TableCommandes::executer(const std::string& nom, const json& arguments) {
  const auto trouvee = m_commandes.find(nom);
  if (trouvee == m_commandes.end()) return Erreur{"Commande inconnue : " + nom};
  // Commands read their arguments by key, so anything but an object is refused before any command
  // runs.
  if (!arguments.is_object()) return Erreur{"Arguments invalides : un objet JSON est attendu"};
  try {
    return trouvee->second(arguments, m_contexte);
  } catch (const std::exception& e) {
    return Erreur{"Erreur interne de la commande " + nom + " : " + e.what()};
  } catch (...) {
    return Erreur{"Erreur interne de la commande " + nom};
  }
}

std::unique_ptr<TableCommandes> table_complete(ContexteCommandes contexte) {
  auto table = std::make_unique<TableCommandes>(std::move(contexte));
  ajouter_commandes_fichiers(*table);
  ajouter_commandes_wifi(*table);
  return table;
}

Resultat<std::string> argument_texte(const json& arguments, const char* nom) {
  const auto trouve = arguments.find(nom);
  // A null counts as missing; an empty string is accepted as text.
  if (trouve == arguments.end() || trouve->is_null()) return Erreur{std::string("Argument manquant : ") + nom};
  if (!trouve->is_string()) return Erreur{std::string("Argument invalide : ") + nom + " (texte attendu)"};
  return trouve->get<std::string>();
}

Resultat<bool> argument_booleen(const json& arguments, const char* nom, bool defaut) {
  const auto trouve = arguments.find(nom);
  // An absent or null value gives the default: "ouvrirApres" left out reads as false.
  if (trouve == arguments.end() || trouve->is_null()) return defaut;
  if (!trouve->is_boolean()) return Erreur{std::string("Argument invalide : ") + nom + " (oui/non attendu)"};
  return trouve->get<bool>();
}

}  // namespace movara
