#include "wifi/runtime.hpp"

namespace movara::wifi {

ordered_json objet_etat(const EtatServeur& etat, bool actif) {
  ordered_json statut;
  statut["actif"] = actif;
  statut["ip"] = etat.ip;
  statut["port"] = etat.port;
  statut["url_base"] = actif ? "http://" + etat.ip + ":" + std::to_string(etat.port) : std::string();
  statut["sessions"] = etat.sessions;
  statut["revision"] = etat.revision;
  return statut;
}

}  // namespace movara::wifi
