#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "commandes/table.hpp"
#include "commun/resultat.hpp"

namespace movara {

// What the window shows and where the webview keeps its data.
struct DescriptionFenetre {
  std::string titre;
  int largeur = 0;
  int hauteur = 0;
  int largeur_min = 0;
  int hauteur_min = 0;
  std::string page;                       // URL of the first page, on the program's own scheme
  std::filesystem::path dossier_donnees;  // the webview's persistent storage
  std::filesystem::path dossier_cache;
  bool automatisation = false;  // let a WebDriver drive the window (tests)
};

// The native window with its webview, the command channel and the event loop.
// One backend per system; only the backend includes the toolkit's headers.
class Shell {
 public:
  virtual ~Shell() = default;
  // Creates the window; the error text is the cause shown to the user.
  virtual Resultat<void> ouvrir(const DescriptionFenetre& description) = 0;
  // Runs the event loop until the window closes; `a_la_fermeture` runs first, on the window's thread.
  virtual int executer(std::function<void()> a_la_fermeture) = 0;
};

std::unique_ptr<Shell> creer_shell(TableCommandes& commandes);

// Checks, before anything else starts, that the system has the component the window is drawn
// with (WebView2 on Windows). The error is the whole French message for the user; the program
// then ends with limites::code_sortie_composant_affichage_absent.
Resultat<void> verifier_composant_affichage();

// Tells the user why the program cannot start: on standard error, and on Windows, where a
// windowed program has no console, in a message box too (none when MOVARA_SANS_DIALOGUE is set,
// as the tests do, or when the session has no visible desktop).
void signaler_erreur_demarrage(const std::string& message);

}  // namespace movara
