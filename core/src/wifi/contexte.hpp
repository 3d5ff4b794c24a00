#pragma once

#include <cstdint>

#include "wifi/runtime.hpp"

namespace movara::wifi {

// What an endpoint works on; the lock is held by whoever built it.
struct Contexte {
  EtatServeur& etat;
  const ServicesServeur& services;
  std::uint64_t maintenant;  // read once per request
  ValidationEtat& validation;
  // Set by an endpoint that changed what the state file keeps: the generation to wait for
  // once the lock is released, and whether a failed write must turn the reply into an error
  // (its change is then undone).
  std::uint64_t ecriture = 0;
  bool ecriture_exigee = false;
};

}  // namespace movara::wifi
