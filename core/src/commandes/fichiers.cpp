#include "commandes/fichiers.hpp"

#include <filesystem>
#include <system_error>

#include "plateforme/chemins.hpp"
#include "plateforme/fichiers.hpp"
#include "plateforme/texte_systeme.hpp"

namespace movara {

namespace fs = std::filesystem;

namespace {

bool caractere_permis(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '_' ||
         c == '-' || c == '.';
}

// Length of the UTF-8 sequence starting at texte[i]; 1 for a byte that starts none,
// so that every character, valid or not, becomes exactly one "_".
std::size_t longueur_utf8(std::string_view texte, std::size_t i) {
  const auto tete = static_cast<unsigned char>(texte[i]);
  std::size_t longueur = 1;
  if ((tete & 0xE0) == 0xC0) longueur = 2;
  else if ((tete & 0xF0) == 0xE0) longueur = 3;
  else if ((tete & 0xF8) == 0xF0) longueur = 4;
  if (i + longueur > texte.size()) return 1;
  for (std::size_t k = 1; k < longueur; ++k) {
    if ((static_cast<unsigned char>(texte[i + k]) & 0xC0) != 0x80) return 1;
  }
  return longueur;
}

// Device names Windows reserves in every folder, whatever the case and the extension
// ("aux.pdf", "Con .txt" are the device too). Checked on every platform: saved files may be
// copied to a Windows machine later.
bool nom_reserve_windows(std::string_view nom) {
  std::string_view base = nom.substr(0, nom.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  std::string bas(base);
  for (char& c : bas) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (bas == "con" || bas == "prn" || bas == "aux" || bas == "nul") return true;
  return bas.size() == 4 && (bas.starts_with("com") || bas.starts_with("lpt")) && bas[3] >= '1' && bas[3] <= '9';
}

int valeur_base64(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string nom_sur(std::string_view texte, std::string_view defaut) {
  std::string propre;
  for (std::size_t i = 0; i < texte.size();) {
    const auto c = static_cast<unsigned char>(texte[i]);
    if (c < 0x80) {
      propre += caractere_permis(c) ? static_cast<char>(c) : '_';
      ++i;
    } else {
      propre += '_';
      i += longueur_utf8(texte, i);
    }
  }
  // Blanks and dots off both ends, in any mix: Windows drops trailing ones itself, so
  // "devis.pdf ." would not be the name asked for.
  const auto debut = propre.find_first_not_of(" .");
  if (debut == std::string::npos) return std::string(defaut);
  propre = propre.substr(debut, propre.find_last_not_of(" .") - debut + 1);
  if (propre.find("..") != std::string::npos) return std::string(defaut);
  // A reserved device name keeps the user's words behind a "_" ("_aux.pdf").
  if (nom_reserve_windows(propre)) propre.insert(0, 1, '_');
  return propre;
}

Resultat<std::string> decoder_base64(std::string_view texte) {
  std::string octets;
  octets.reserve(texte.size() / 4 * 3 + 3);
  std::uint32_t tampon = 0;
  int bits = 0;
  for (const char c : texte) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r') continue;
    if (c == '=') break;
    const int valeur = valeur_base64(c);
    if (valeur < 0) return Erreur{"Caractère base64 invalide"};
    tampon = (tampon << 6) | static_cast<std::uint32_t>(valeur);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      octets.push_back(static_cast<char>((tampon >> bits) & 0xFF));
    }
  }
  return octets;
}

bool est_lien_whatsapp(std::string_view url) { return url.starts_with(prefixe_lien_whatsapp); }

bool ouvrable_apres_enregistrement(std::string_view nom_fichier) {
  std::string nom(nom_fichier);
  for (char& c : nom) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const std::string_view bas = nom;
  // A JSON file opens only under the two names the program gives its own JSON files: a page
  // cannot make any other ".json" (or anything at all) be handed to the system.
  const bool paquet = bas.starts_with("sync-kvl-") && bas.ends_with(".json") && bas.size() > 14;
  const bool sauvegarde = bas.ends_with(".tavrin.json") && bas.size() > 12;
  const bool document = (bas.ends_with(".pdf") && bas.size() > 4) || (bas.ends_with(".csv") && bas.size() > 4);
  return document || sauvegarde || paquet;
}

Resultat<json> enregistrer_fichier_local(const json& arguments, ContexteCommandes& contexte) {
  auto dossier_app = argument_texte(arguments, "dossierApp");
  auto nom_fichier = argument_texte(arguments, "nomFichier");
  auto contenu = argument_texte(arguments, "contenuBase64");
  auto ouvrir_apres = argument_booleen(arguments, "ouvrirApres", false);
  if (!dossier_app) return Erreur{dossier_app.erreur()};
  if (!nom_fichier) return Erreur{nom_fichier.erreur()};
  if (!contenu) return Erreur{contenu.erreur()};
  if (!ouvrir_apres) return Erreur{ouvrir_apres.erreur()};

  const std::string nom_dossier = nom_sur(dossier_app.valeur(), "TAVRIN");
  const std::string nom = nom_sur(nom_fichier.valeur(), "document-tavrin.pdf");

  // Decoded before anything touches the disk: bad Base64 leaves no file and no folder.
  auto octets = decoder_base64(contenu.valeur());
  if (!octets) return Erreur{octets.erreur()};

  const fs::path dossier = dossier_base_enregistrement(contexte.environnement, contexte.dossier_temporaire,
                                                       contexte.dossiers_connus) /
                           nom_dossier;
  std::error_code code;
  fs::create_directories(dossier, code);
  if (code) return Erreur{"Création dossier impossible : " + code.message()};

  // One spelling of the path for the disk, the launcher and the interface.
  const fs::path chemin = (dossier / nom).lexically_normal();
  if (auto ecrit = ecrire_fichier_atomique(chemin, octets.valeur()); !ecrit) {
    return Erreur{"Écriture fichier impossible : " + ecrit.erreur()};
  }

  // A failure to open is not a failure to save; a name outside the documents list is never opened.
  if (ouvrir_apres.valeur() && contexte.lanceur && ouvrable_apres_enregistrement(nom)) {
    (void)contexte.lanceur->ouvrir(texte_chemin(chemin));
  }
  return json(texte_chemin(chemin));
}

Resultat<json> ouvrir_url_externe(const json& arguments, ContexteCommandes& contexte) {
  auto url = argument_texte(arguments, "url");
  if (!url) return Erreur{url.erreur()};
  if (!est_lien_whatsapp(url.valeur())) {
    return Erreur{"Ouverture refusée : seule l'ouverture volontaire de WhatsApp est autorisée."};
  }
  if (!contexte.lanceur) return Erreur{"Ouverture externe impossible : aucun programme disponible"};
  if (auto ouvert = contexte.lanceur->ouvrir(url.valeur()); !ouvert) {
    return Erreur{"Ouverture externe impossible : " + ouvert.erreur()};
  }
  return json(nullptr);
}

void ajouter_commandes_fichiers(TableCommandes& table) {
  table.ajouter("enregistrer_fichier_local", enregistrer_fichier_local);
  table.ajouter("ouvrir_url_externe", ouvrir_url_externe);
}

}  // namespace movara
