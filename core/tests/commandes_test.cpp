/*
 * Tests the desktop command table and the helpers behind it: file-name cleaning, base64 decoding,
 * the WhatsApp link check, the order in which save and data folders are chosen from the system and
 * the environment, saving and opening files, and the Wi-Fi state command. Banc builds a complete
 * table over a throwaway folder with a fake environment and a launcher that records what it is
 * asked to open. Tests can therefore check both results and side effects without touching real
 * user folders. Expectations that differ by platform sit behind _WIN32 guards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "commandes/fichiers.hpp"
#include "commandes/table.hpp"
#include "dossier_temporaire.hpp"
#include "plateforme/chemins.hpp"
#include "plateforme/texte_systeme.hpp"
#include "plateforme/thread_pile.hpp"

namespace fs = std::filesystem;
using namespace movara;

namespace {

// Fake launcher shared with the table. It records each target before deciding, so a failed opening
// still shows up in cibles; setting echec makes later calls report an error.
class LanceurEnregistreur final : public Lanceur {
 public:
  Resultat<void> ouvrir(const std::string& cible) override {
    cibles.push_back(cible);
    if (echec) return Erreur{"aucun programme associé"};
    return {};
  }
  std::vector<std::string> cibles;
  bool echec = false;
};

// Builds an environment reader from a fixed map. A name missing from the map reads as absent,
// while a name mapped to "" is present but empty, which the folder tests use to show that empty
// values count as missing.
LectureEnvironnement environnement(std::map<std::string, std::string> valeurs) {
  return [valeurs = std::move(valeurs)](const char* nom) -> std::optional<std::string> {
    auto trouve = valeurs.find(nom);
    if (trouve == valeurs.end()) return std::nullopt;
    return trouve->second;
  };
}

// Reads the whole file as raw bytes, so decoded base64 compares exactly.
std::string lire(const fs::path& chemin) {
  std::ifstream fichier(chemin, std::ios::binary);
  std::stringstream contenu;
  contenu << fichier.rdbuf();
  return contenu.str();
}

// A command table over a temporary folder. HOME and USERPROFILE point at the same home, so either
// platform resolves the same Documents. XDG_CONFIG_HOME names a folder that is never created, so
// no user-dirs file redirects it. No known-folder reader is passed, which makes documents() the
// place where saves land.
struct Banc {
  DossierTemporaire dossier;
  std::shared_ptr<LanceurEnregistreur> lanceur = std::make_shared<LanceurEnregistreur>();
  std::unique_ptr<TableCommandes> table;

  // The user's folder: HOME outside Windows, USERPROFILE on Windows (each ignores the other).
  Banc() {
    const auto home = dossier.chemin() / "home";
    fs::create_directories(home);
    table = table_complete(ContexteCommandes{std::make_shared<wifi::WifiRuntime>(),
                                             environnement({{"HOME", texte_chemin(home)},
                                                            {"USERPROFILE", texte_chemin(home)},
                                                            {"XDG_CONFIG_HOME", texte_chemin(home / ".config")}}),
                                             dossier.chemin() / "tmp",
                                             lanceur,
                                             {}});
  }
  fs::path documents() const { return dossier.chemin() / "home" / "Documents"; }
};

}  // namespace

TEST(NomSur, NettoieLesNomsDeFichiers) {
  // The expected outputs show the rules: names containing ".." or left empty take the given
  // fallback, separators become "_", an accented letter becomes one "_" while two invalid bytes
  // give two, and leading and trailing dots and blanks are cut.
  const struct {
    std::string entree;
    std::string attendu;
  } cas[] = {
      {"../../facture.pdf", "document-tavrin.pdf"},
      {"Rapport été 2026.pdf", "Rapport _t_ 2026.pdf"},
      {"devis/client.pdf", "devis_client.pdf"},
      {"  .cache.  ", "cache"},
      {"C:\\Windows\\x.pdf", "C__Windows_x.pdf"},
      {"a..b.pdf", "document-tavrin.pdf"},
      {"", "document-tavrin.pdf"},
      {"\xff\xfe.pdf", "__.pdf"},
      // Trailing dots and blanks in any mix go (Windows would drop them itself).
      {"devis.pdf .", "devis.pdf"},
      {"devis. . ", "devis"},
      // Device names Windows reserves, any case, any extension: kept behind a "_".
      {"CON", "_CON"},
      {"aux.pdf", "_aux.pdf"},
      {"Nul.tar.gz", "_Nul.tar.gz"},
      {"prn .txt", "_prn .txt"},
      {"com1", "_com1"},
      {"LPT9.csv", "_LPT9.csv"},
      {"nul.", "_nul"},
      // Near misses stay as they are.
      {"com0.pdf", "com0.pdf"},
      {"lpt10.pdf", "lpt10.pdf"},
      {"console.pdf", "console.pdf"},
      {"auxiliaire.pdf", "auxiliaire.pdf"},
      {"facture-con.pdf", "facture-con.pdf"},
  };
  for (const auto& c : cas) EXPECT_EQ(nom_sur(c.entree, "document-tavrin.pdf"), c.attendu) << c.entree;
  // Blank or dots-only names also end up empty and take the fallback.
  EXPECT_EQ(nom_sur("  ", "TAVRIN"), "TAVRIN");
  EXPECT_EQ(nom_sur("...", "TAVRIN"), "TAVRIN");
  // "COM3" is not empty, so the fallback is unused and only the "_" prefix is added.
  EXPECT_EQ(nom_sur("COM3", "TAVRIN"), "_COM3") << "folder names too";
}

TEST(Base64, DecodeSelonLAlphabetStandard) {
  // Decoding stops at the first "=", so anything after it is ignored, even characters outside the
  // alphabet. Blanks anywhere are skipped, and missing padding is accepted ("YQ" gives "a").
  EXPECT_EQ(decoder_base64("YWJj").valeur(), "abc");
  EXPECT_EQ(decoder_base64("YWJj=").valeur(), "abc");
  EXPECT_EQ(decoder_base64("YWJj=!!!ignoré").valeur(), "abc");
  EXPECT_EQ(decoder_base64(" Y W\tJ\r\nj\f").valeur(), "abc");
  EXPECT_EQ(decoder_base64("YQ").valeur(), "a");
  // "+" and "/" belong to the standard alphabet, unlike "-" and "_", which are rejected below.
  EXPECT_EQ(decoder_base64("+/+/").valeur(), "\xfb\xff\xbf");
  EXPECT_EQ(decoder_base64("").valeur(), "");

  // 100 copies of a 4-character block decode to 300 bytes. Cutting the 400 characters into
  // 76-character lines with CRLF checks that these line breaks are skipped.
  std::string long_texte(300, 'x');
  std::string encode;
  const std::string bloc = "eHh4";  // "xxx"
  for (int i = 0; i < 100; ++i) encode += bloc;
  std::string avec_retours;
  for (std::size_t i = 0; i < encode.size(); i += 76) avec_retours += encode.substr(i, 76) + "\r\n";
  EXPECT_EQ(decoder_base64(avec_retours).valeur(), long_texte);

  // The URL-safe letters "-" and "_" and a non-ASCII character are each rejected with the same
  // fixed message.
  for (const char* mauvais : {"YWJ!", "YW-j", "YWJj_", "é"}) {
    auto resultat = decoder_base64(mauvais);
    ASSERT_FALSE(resultat.ok()) << mauvais;
    EXPECT_EQ(resultat.erreur(), "Caractère base64 invalide");
  }
}

TEST(LienWhatsapp, SeulLePrefixeExactEstAccepte) {
  // Only the exact lower-case prefix passes. The refused list covers upper case, a missing slash,
  // plain http, a longer host sharing the prefix, other schemes and a leading space.
  EXPECT_TRUE(est_lien_whatsapp("https://wa.me/242060000001?text=Bonjour%20%26%20merci"));
  EXPECT_TRUE(est_lien_whatsapp("https://wa.me/"));
  for (const char* refuse : {"HTTPS://WA.ME/242", "https://wa.me", "http://wa.me/242", "https://wa.me.evil/",
                             "https://example.com/", "file:///etc/passwd", " https://wa.me/242"}) {
    EXPECT_FALSE(est_lien_whatsapp(refuse)) << refuse;
  }
}

#ifndef _WIN32
// The order shown: the documents entry of user-dirs.dirs under XDG_CONFIG_HOME with $HOME
// expanded, then HOME/Documents, then LOCALAPPDATA, then XDG_DATA_HOME, and finally the temporary
// folder. An empty HOME counts as absent.
TEST(DossierBase, SuitLOrdreDesReplis) {
  DossierTemporaire dossier;
  const auto home = dossier.chemin() / "home";
  const auto config = dossier.chemin() / "config";
  fs::create_directories(config);
  std::ofstream(config / "user-dirs.dirs")
      << "# xdg\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\nXDG_DOCUMENTS_DIR=\"$HOME/Mes documents\"\n";
  // Only compared as a returned value; it is never created.
  const fs::path temporaire = "/tmp/ailleurs";

  EXPECT_EQ(dossier_base_enregistrement(environnement({{"HOME", home.string()}, {"XDG_CONFIG_HOME", config.string()}}),
                                        temporaire),
            home / "Mes documents");
  EXPECT_EQ(dossier_base_enregistrement(
                environnement({{"HOME", home.string()}, {"XDG_CONFIG_HOME", (dossier.chemin() / "vide").string()}}),
                temporaire),
            home / "Documents");
  EXPECT_EQ(dossier_base_enregistrement(environnement({{"LOCALAPPDATA", "/donnees/locales"}}), temporaire),
            fs::path("/donnees/locales"));
  EXPECT_EQ(dossier_base_enregistrement(environnement({{"XDG_DATA_HOME", "/donnees/xdg"}}), temporaire),
            fs::path("/donnees/xdg"));
  EXPECT_EQ(dossier_base_enregistrement(environnement({{"HOME", ""}}), temporaire), temporaire);
  EXPECT_EQ(dossier_base_enregistrement(environnement({}), temporaire), temporaire);
}

// LOCALAPPDATA wins over XDG_DATA_HOME, which wins over HOME/.local/share; with none of them there
// is no data folder.
TEST(DossierDonnees, LocalAppDataPasseAvantXdg) {
  EXPECT_EQ(dossier_donnees_locales(environnement({{"LOCALAPPDATA", "/a"}, {"XDG_DATA_HOME", "/b"}})), fs::path("/a"));
  EXPECT_EQ(dossier_donnees_locales(environnement({{"XDG_DATA_HOME", "/b"}, {"HOME", "/h"}})), fs::path("/b"));
  EXPECT_EQ(dossier_donnees_locales(environnement({{"HOME", "/h"}})), fs::path("/h/.local/share"));
  EXPECT_EQ(dossier_donnees_locales(environnement({})), std::nullopt);
}
#else
// On Windows, USERPROFILE\Documents comes first and LOCALAPPDATA next. HOME is never read, so an
// empty USERPROFILE leads to the temporary folder.
TEST(DossierBase, SuitLOrdreDesReplis) {
  const fs::path temporaire = "C:\\Temp";
  EXPECT_EQ(dossier_base_enregistrement(environnement({{"USERPROFILE", "C:\\Users\\Awa"}, {"LOCALAPPDATA", "D:\\L"}}),
                                        temporaire),
            fs::path("C:\\Users\\Awa\\Documents"));
  EXPECT_EQ(dossier_base_enregistrement(environnement({{"LOCALAPPDATA", "D:\\L"}, {"HOME", "C:\\h"}}), temporaire),
            fs::path("D:\\L"));
  EXPECT_EQ(dossier_base_enregistrement(environnement({{"USERPROFILE", ""}, {"HOME", "C:\\h"}}), temporaire),
            temporaire);
  // XDG_DATA_HOME is not read on Windows.
  EXPECT_EQ(dossier_donnees_locales(environnement({{"XDG_DATA_HOME", "C:\\b"}})), std::nullopt);
}
#endif

TEST(DossierBase, LeSystemePasseAvantLEnvironnement) {
  const fs::path documents = chemin_utf8("/système/Documents");
  const fs::path locales = chemin_utf8("/système/Local");
  // A known-folder reader that answers for both folders; its answers must win over the environment
  // values set below.
  const LectureDossierConnu systeme = [&](DossierConnu dossier) -> std::optional<fs::path> {
    return dossier == DossierConnu::documents ? documents : locales;
  };
  const auto env = environnement({{"USERPROFILE", "/profil"}, {"HOME", "/profil"}, {"LOCALAPPDATA", "/local"}});
  EXPECT_EQ(dossier_base_enregistrement(env, "/tmp", systeme), documents);
  EXPECT_EQ(dossier_donnees_locales(env, systeme), locales);
  // A system without the folder (or an empty answer): the environment decides.
  const LectureDossierConnu rien = [](DossierConnu) -> std::optional<fs::path> { return fs::path(); };
  // An empty path from the reader is treated like no answer, so LOCALAPPDATA is used.
  EXPECT_EQ(dossier_donnees_locales(env, rien), chemin_utf8("/local"));
}

TEST(EnregistrerFichierLocal, EcritPuisRemplaceLeFichier) {
  Banc banc;
  // The file name goes through nom_sur, so "devis été.pdf" is saved as "devis _t_.pdf" inside the
  // app folder, and the command returns that path as text.
  auto premier = banc.table->executer("enregistrer_fichier_local", {{"dossierApp", "TAVRIN Movara"},
                                                                    {"nomFichier", "devis été.pdf"},
                                                                    {"contenuBase64", "YWJj"},
                                                                    {"ouvrirApres", false}});
  ASSERT_TRUE(premier.ok()) << premier.erreur();
  const fs::path attendu = banc.documents() / "TAVRIN Movara" / "devis _t_.pdf";
  EXPECT_EQ(premier.valeur().get<std::string>(), attendu.string());
  EXPECT_EQ(lire(attendu), "abc");
  // With ouvrirApres false, nothing reaches the launcher.
  EXPECT_TRUE(banc.lanceur->cibles.empty());

  // Saving the same name again replaces the file instead of creating a second one; the newline
  // inside the base64 is skipped, giving "xyzxyz".
  auto second = banc.table->executer("enregistrer_fichier_local", {{"dossierApp", "TAVRIN Movara"},
                                                                   {"nomFichier", "devis été.pdf"},
                                                                   {"contenuBase64", "eHl6\neHl6"},
                                                                   {"ouvrirApres", true}});
  ASSERT_TRUE(second.ok()) << second.erreur();
  EXPECT_EQ(lire(attendu), "xyzxyz");
  EXPECT_EQ(banc.lanceur->cibles, std::vector<std::string>{attendu.string()});
  EXPECT_EQ(std::distance(fs::directory_iterator(attendu.parent_path()), fs::directory_iterator()), 1)
      << "no temporary file left beside the saved one";
}

TEST(EnregistrerFichierLocal, OuvreSeulementLesDocumentsDuProgramme) {
  // Every case is saved, but only names the launcher may open reach it: pdf and csv in any case
  // and the two backup name shapes. Script or program extensions, a plain .json, a double
  // extension ending in one of those, or no extension at all are never opened.
  const struct {
    const char* nom;
    bool ouvert;
  } cas[] = {
      {"devis.pdf", true},
      {"LISTE.CSV", true},
      {"kvl-sauvegarde-1700000000000.tavrin.json", true},
      {"sync-kvl-1700000000000.json", true},
      {"script.bat", false},
      {"outil.exe", false},
      {"page.hta", false},
      {"lanceur.desktop", false},
      {"donnees.json", false},
      {"sync-kvl.json.bat", false},
      {"devis.pdf.exe", false},
      {"devis.pdf .", true},  // saved as the plain "devis.pdf"
      {"aux.pdf", true},      // saved as "_aux.pdf"
      {"x.pdf:flux.bat", false},
      {"document", false},
  };
  for (const auto& c : cas) {
    // A fresh Banc per case keeps each launcher count separate.
    Banc banc;
    auto resultat = banc.table->executer(
        "enregistrer_fichier_local",
        {{"dossierApp", "TAVRIN"}, {"nomFichier", c.nom}, {"contenuBase64", "YWJj"}, {"ouvrirApres", true}});
    ASSERT_TRUE(resultat.ok()) << c.nom;
    EXPECT_TRUE(fs::exists(resultat.valeur().get<std::string>())) << c.nom << ": saved either way";
    EXPECT_EQ(banc.lanceur->cibles.size(), c.ouvert ? 1u : 0u) << c.nom;
  }
}

TEST(EnregistrerFichierLocal, Base64InvalideNeLaisseRien) {
  Banc banc;
  auto resultat = banc.table->executer(
      "enregistrer_fichier_local",
      {{"dossierApp", "Nouveau"}, {"nomFichier", "x.pdf"}, {"contenuBase64", "YWJj*"}, {"ouvrirApres", true}});
  ASSERT_FALSE(resultat.ok());
  EXPECT_EQ(resultat.erreur(), "Caractère base64 invalide");
  // The base64 is checked before any folder is made: afterwards not even Documents exists, and
  // nothing is opened.
  EXPECT_FALSE(fs::exists(banc.documents()));
  EXPECT_TRUE(banc.lanceur->cibles.empty());
}

TEST(EnregistrerFichierLocal, EchecsDuDisqueRapportes) {
  Banc banc;
  fs::create_directories(banc.documents());
  // A plain file where the app folder must go makes folder creation fail with the folder-error
  // prefix.
  std::ofstream(banc.documents() / "Bloque") << "un fichier, pas un dossier";
  auto dossier = banc.table->executer("enregistrer_fichier_local",
                                      {{"dossierApp", "Bloque"}, {"nomFichier", "x.pdf"}, {"contenuBase64", "YWJj"}});
  ASSERT_FALSE(dossier.ok());
  EXPECT_TRUE(dossier.erreur().starts_with("Création dossier impossible : ")) << dossier.erreur();

  // A folder at the target file name makes the write fail. An empty dossierApp falls back to
  // "TAVRIN", which is why the blocking folder sits there.
  fs::create_directories(banc.documents() / "TAVRIN" / "pris.pdf");
  auto ecriture = banc.table->executer("enregistrer_fichier_local",
                                       {{"dossierApp", ""}, {"nomFichier", "pris.pdf"}, {"contenuBase64", "YWJj"}});
  ASSERT_FALSE(ecriture.ok());
  EXPECT_TRUE(ecriture.erreur().starts_with("Écriture fichier impossible : ")) << ecriture.erreur();
}

TEST(OuvrirUrlExterne, OuvreSeulementWhatsapp) {
  Banc banc;
  const std::string lien = "https://wa.me/242060000001?text=Devis%20%26%20facture";
  // A WhatsApp link is handed to the launcher unchanged, and the command returns JSON null.
  auto ouvert = banc.table->executer("ouvrir_url_externe", {{"url", lien}});
  ASSERT_TRUE(ouvert.ok()) << ouvert.erreur();
  EXPECT_TRUE(ouvert.valeur().is_null());
  EXPECT_EQ(banc.lanceur->cibles, std::vector<std::string>{lien});

  // A refused link never reaches the launcher, so the recorded count stays at 1.
  auto refuse = banc.table->executer("ouvrir_url_externe", {{"url", "https://example.com/"}});
  ASSERT_FALSE(refuse.ok());
  EXPECT_NE(refuse.erreur().find("WhatsApp"), std::string::npos);
  EXPECT_EQ(banc.lanceur->cibles.size(), 1u);

  // The launcher's failure text is returned after the command's own prefix.
  banc.lanceur->echec = true;
  auto echec = banc.table->executer("ouvrir_url_externe", {{"url", lien}});
  ASSERT_FALSE(echec.ok());
  EXPECT_EQ(echec.erreur(), "Ouverture externe impossible : aucun programme associé");
}

TEST(TableCommandes, RefuseLesNomsEtArgumentsInconnus) {
  Banc banc;
  // Unknown names are refused by name. Arguments must be a JSON object, and a member of the wrong
  // type is reported with its name and the expected type.
  auto inconnue = banc.table->executer("formater_disque", json::object());
  ASSERT_FALSE(inconnue.ok());
  EXPECT_EQ(inconnue.erreur(), "Commande inconnue : formater_disque");

  auto pas_objet = banc.table->executer("ouvrir_url_externe", json::array());
  ASSERT_FALSE(pas_objet.ok());

  auto mauvais_type = banc.table->executer("ouvrir_url_externe", {{"url", 42}});
  ASSERT_FALSE(mauvais_type.ok());
  EXPECT_EQ(mauvais_type.erreur(), "Argument invalide : url (texte attendu)");
}

TEST(EtatServeurWifi, RapporteLEtatInitial) {
  Banc banc;
  // The state comes back as JSON text inside a string, not as an object; a fresh WifiRuntime
  // reports the inactive values shown, with revision 1.
  auto etat = banc.table->executer("etat_serveur_wifi", json::object());
  ASSERT_TRUE(etat.ok());
  ASSERT_TRUE(etat.valeur().is_string());
  EXPECT_EQ(etat.valeur().get<std::string>(),
            R"({"actif":false,"ip":"127.0.0.1","port":47820,"url_base":"","sessions":[],"revision":1})");
}

// A user folder with an accented letter ("C:\Users\Élodie" on Windows): the path goes in and
// comes back as UTF-8 text, and the file is really written where it says.
TEST(EnregistrerFichierLocal, DossierUtilisateurAccentue) {
  // Two runs over the same accented profile: one relies on the environment, the other on a
  // known-folder reader. Each must return UTF-8 text that names the written file, opens again
  // through chemin_utf8, and matches what the launcher received.
  DossierTemporaire profil("Users/Élodie");
  const struct {
    const char* cas;
    LectureDossierConnu connus;
    fs::path documents;
  } cas[] = {
      // The environment fallback: USERPROFILE\Documents on Windows, HOME/Documents elsewhere.
      {"environnement", {}, profil.chemin() / "Documents"},
      // The system's own Documents folder (as the known-folder API gives it), accented too.
      {"systeme",
       [&](DossierConnu dossier) -> std::optional<fs::path> {
         if (dossier == DossierConnu::documents) return profil.chemin() / chemin_utf8("Mes Documents à moi");
         // Only the documents folder is answered here.
         return std::nullopt;
       },
       profil.chemin() / chemin_utf8("Mes Documents à moi")},
  };
  for (const auto& c : cas) {
    auto lanceur = std::make_shared<LanceurEnregistreur>();
    auto table = table_complete(
        ContexteCommandes{std::make_shared<wifi::WifiRuntime>(),
                          environnement({{"HOME", profil.texte()},
                                         {"USERPROFILE", profil.texte()},
                                         {"XDG_CONFIG_HOME", texte_chemin(profil.chemin() / "absent")}}),
                          profil.chemin() / "tmp", lanceur, c.connus});
    auto resultat = table->executer("enregistrer_fichier_local", {{"dossierApp", "TAVRIN Movara"},
                                                                  {"nomFichier", "recu.pdf"},
                                                                  {"contenuBase64", "YWJj"},
                                                                  {"ouvrirApres", true}});
    ASSERT_TRUE(resultat.ok()) << c.cas << " : " << resultat.erreur();
    const fs::path attendu = c.documents / "TAVRIN Movara" / "recu.pdf";
    const std::string texte = resultat.valeur().get<std::string>();
    EXPECT_EQ(texte, texte_chemin(attendu)) << c.cas;
    EXPECT_NE(texte.find("Élodie"), std::string::npos) << c.cas << " : " << texte;
    EXPECT_EQ(lire(attendu), "abc") << c.cas;
    EXPECT_EQ(lire(chemin_utf8(texte)), "abc") << c.cas << " : the returned text names the file";
    EXPECT_EQ(lanceur->cibles, std::vector<std::string>{texte}) << c.cas;
  }
}

// The start-up work runs on a thread whose stack is given (more than a Windows thread's 1 MiB).
TEST(ThreadPile, LaPileDemandeeEstDisponible) {
  // A 6 MiB local array, written once every 4096 bytes so each page is touched; it fits only when
  // the thread gets the larger stack asked for.
  const auto profond = [] {
    volatile char pile[6 * 1024 * 1024];
    for (std::size_t i = 0; i < sizeof pile; i += 4096) pile[i] = static_cast<char>(i);
    if (pile[4096] != static_cast<char>(4096)) throw std::runtime_error("pile");
  };
  EXPECT_TRUE(executer_avec_pile(8u * 1024u * 1024u, profond));
  // An exception thrown by the work is reported as false rather than escaping.
  EXPECT_FALSE(executer_avec_pile(64u * 1024u, [] { throw std::runtime_error("échec"); }));
}

#ifdef _WIN32
// The real known-folder API (under Wine: the prefix's own folders, which the environment
// cannot redirect; the accented case above goes through the injected reader instead).
TEST(DossiersConnus, LeSystemeDonneDesDossiersAbsolus) {
  // Uses the real system reader, so both folders must exist on the machine running the test.
  const auto systeme = dossiers_connus_systeme();
  for (const auto dossier : {DossierConnu::documents, DossierConnu::donnees_locales}) {
    const auto chemin = systeme(dossier);
    ASSERT_TRUE(chemin.has_value());
    EXPECT_TRUE(chemin->is_absolute()) << texte_chemin(*chemin);
    EXPECT_TRUE(fs::is_directory(*chemin)) << texte_chemin(*chemin);
  }
}

// The shell's launcher reports a failure as text instead of showing a dialog.
TEST(LanceurSysteme, EchecRapporteSansDialogue) {
  DossierTemporaire dossier("Élodie");
  const auto lanceur = lanceur_systeme();
  // A missing file, invalid UTF-8 bytes and an empty target each return an error instead of
  // success.
  const auto absent = lanceur->ouvrir(texte_chemin(dossier.chemin() / "absent.pdf"));
  ASSERT_FALSE(absent.ok());
  EXPECT_FALSE(absent.erreur().empty());
  EXPECT_FALSE(lanceur->ouvrir("\xff\xfe.pdf").ok());
  EXPECT_FALSE(lanceur->ouvrir("").ok());
}
#endif
