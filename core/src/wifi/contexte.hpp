#pragma once

#include <cstdint>

#include "wifi/runtime.hpp"

namespace movara::wifi {

// What an endpoint works on; the lock is held by whoever built it.
struct Contexte {
  EtatServeur& etat;
  const ServicesServeur& services;
  std::uint64_t maintenant;  // read once per request
};

}  // namespace movara::wifi
