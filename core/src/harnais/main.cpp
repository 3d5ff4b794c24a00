// Command harness: runs the window's command table on JSON lines, for tests and diagnosis.
// In:  {"commande": "<name>", "arguments": {...}} per line.
// Out: {"ok": true, "resultat": <result>} or {"ok": false, "erreur": "<text>"} per line.
// End of input stops the LAN server and exits.
#include <iostream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "commandes/table.hpp"
#include "wifi/http.hpp"
#include "wifi/runtime.hpp"
#include "wifi/serveur.hpp"

using namespace movara;

namespace {

nlohmann::ordered_json executer_ligne(TableCommandes& table, const std::string& ligne) {
  nlohmann::ordered_json reponse;
  const auto demande = wifi::lire_json_borne(ligne);
  if (!demande || !demande->is_object()) {
    reponse["ok"] = false;
    reponse["erreur"] = "Ligne invalide : un objet JSON est attendu";
    return reponse;
  }
  const auto commande = demande->find("commande");
  if (commande == demande->end() || !commande->is_string()) {
    reponse["ok"] = false;
    reponse["erreur"] = "Ligne invalide : membre « commande » manquant";
    return reponse;
  }
  const auto arguments = demande->find("arguments");
  const json args = arguments == demande->end() || arguments->is_null() ? json::object() : *arguments;
  auto resultat = table.executer(commande->get<std::string>(), args);
  reponse["ok"] = resultat.ok();
  if (resultat) {
    reponse["resultat"] = std::move(resultat).valeur();
  } else {
    reponse["erreur"] = resultat.erreur();
  }
  return reponse;
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  auto runtime = std::make_shared<wifi::WifiRuntime>();
  auto table = table_complete(contexte_systeme(runtime));
  std::string ligne;
  while (std::getline(std::cin, ligne)) {
    if (!ligne.empty() && ligne.back() == '\r') ligne.pop_back();
    if (ligne.find_first_not_of(" \t") == std::string::npos) continue;
    std::cout << executer_ligne(*table, ligne).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n'
              << std::flush;
  }
  wifi::arreter_et_attendre(*runtime);
  return 0;
}
