// A small stand-in for the embedded interface, so the fuzzer does not depend on the interface build.
#include "ressources/ressources.hpp"

namespace movara::ressources {

std::span<const FichierEmbarque> fichiers_embarques() {
  static constexpr FichierEmbarque fichiers[] = {
      {"index.html", "text/html; charset=utf-8", "<html><head><title>t</title></head><body></body></html>"},
      {"app/index.js", "application/javascript; charset=utf-8", "console.log(1)"},
  };
  return fichiers;
}

}  // namespace movara::ressources
