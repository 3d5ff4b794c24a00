#pragma once

#include <string>
#include <string_view>

#include "commandes/table.hpp"

namespace movara {

// A file or folder name that cannot leave its folder: only ASCII letters, digits, blanks,
// "_", "-" and "." survive (one "_" per other character), ends trimmed of blanks and dots,
// and the default replaces an empty result or one containing "..". A name Windows reserves
// for a device (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with any extension, in any case) gets a
// leading "_", on every platform.
std::string nom_sur(std::string_view texte, std::string_view defaut);

// Standard Base64, blanks ignored, stopping at the first "=".
Resultat<std::string> decoder_base64(std::string_view texte);

// Only WhatsApp click-to-chat links may be opened from the interface.
inline constexpr std::string_view prefixe_lien_whatsapp = "https://wa.me/";
bool est_lien_whatsapp(std::string_view url);

// The files that "open after saving" hands to the default program: only the documents the
// program itself writes, recognised by the end of the (already safe) file name, in lower case:
//   ".pdf"                        PDF documents
//   ".csv"                        CSV exports
//   ".tavrin.json"                encrypted backups ("kvl-sauvegarde-<ms>.tavrin.json")
//   "sync-kvl-" … ".json"         synchronisation packets ("sync-kvl-<ms>.json")
// Any other name (a script, a program, a shortcut, a page) is saved but never opened.
bool ouvrable_apres_enregistrement(std::string_view nom_fichier);

Resultat<json> enregistrer_fichier_local(const json& arguments, ContexteCommandes& contexte);
Resultat<json> ouvrir_url_externe(const json& arguments, ContexteCommandes& contexte);

void ajouter_commandes_fichiers(TableCommandes& table);

}  // namespace movara
