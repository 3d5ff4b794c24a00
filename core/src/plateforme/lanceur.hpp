#pragma once

#include <memory>
#include <string>

#include "commun/resultat.hpp"

namespace movara {

// Hands a file path or a link to the system's default program, without waiting for it.
// Implementations pass an argument vector and never go through a command interpreter,
// so characters such as "&" in a link stay part of the link.
class Lanceur {
 public:
  virtual ~Lanceur() = default;
  virtual Resultat<void> ouvrir(const std::string& cible) = 0;
};

std::shared_ptr<Lanceur> lanceur_systeme();

}  // namespace movara
