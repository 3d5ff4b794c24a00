#pragma once

#include "commandes/table.hpp"

namespace movara {

// The LAN server's commands: start, stop, status, snapshot update, pull, revocation.
void ajouter_commandes_wifi(TableCommandes& table);

}  // namespace movara
