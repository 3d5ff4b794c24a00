#include "commandes/wifi.hpp"

#include <mutex>

namespace movara {

namespace {

Resultat<json> etat_serveur_wifi(const json&, ContexteCommandes& contexte) {
  auto& wifi = *contexte.wifi;
  std::lock_guard verrou(*wifi.verrou);
  return json(wifi::objet_etat(*wifi.etat, wifi.en_marche->load()).dump());
}

Resultat<json> arreter_serveur_wifi(const json&, ContexteCommandes& contexte) {
  contexte.wifi->en_marche->store(false);
  return json(nullptr);
}

}  // namespace

void ajouter_commandes_wifi(TableCommandes& table) {
  table.ajouter("etat_serveur_wifi", etat_serveur_wifi);
  table.ajouter("arreter_serveur_wifi", arreter_serveur_wifi);
}

}  // namespace movara
