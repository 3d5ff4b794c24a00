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

namespace fs = std::filesystem;
using namespace movara;

namespace {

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

LectureEnvironnement environnement(std::map<std::string, std::string> valeurs) {
  return [valeurs = std::move(valeurs)](const char* nom) -> std::optional<std::string> {
    auto trouve = valeurs.find(nom);
    if (trouve == valeurs.end()) return std::nullopt;
    return trouve->second;
  };
}

std::string lire(const fs::path& chemin) {
  std::ifstream fichier(chemin, std::ios::binary);
  std::stringstream contenu;
  contenu << fichier.rdbuf();
  return contenu.str();
}

struct Banc {
  DossierTemporaire dossier;
  std::shared_ptr<LanceurEnregistreur> lanceur = std::make_shared<LanceurEnregistreur>();
  std::unique_ptr<TableCommandes> table;

  Banc() {
    const auto home = dossier.chemin() / "home";
    fs::create_directories(home);
    table = table_complete(
        ContexteCommandes{std::make_shared<wifi::WifiRuntime>(),
                          environnement({{"HOME", home.string()}, {"XDG_CONFIG_HOME", (home / ".config").string()}}),
                          dossier.chemin() / "tmp", lanceur});
  }
  fs::path documents() const { return dossier.chemin() / "home" / "Documents"; }
};

}  // namespace

TEST(NomSur, NettoieLesNomsDeFichiers) {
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
  };
  for (const auto& c : cas) EXPECT_EQ(nom_sur(c.entree, "document-tavrin.pdf"), c.attendu) << c.entree;
  EXPECT_EQ(nom_sur("  ", "TAVRIN"), "TAVRIN");
  EXPECT_EQ(nom_sur("...", "TAVRIN"), "TAVRIN");
}

TEST(Base64, DecodeSelonLAlphabetStandard) {
  EXPECT_EQ(decoder_base64("YWJj").valeur(), "abc");
  EXPECT_EQ(decoder_base64("YWJj=").valeur(), "abc");
  EXPECT_EQ(decoder_base64("YWJj=!!!ignoré").valeur(), "abc");
  EXPECT_EQ(decoder_base64(" Y W\tJ\r\nj\f").valeur(), "abc");
  EXPECT_EQ(decoder_base64("YQ").valeur(), "a");
  EXPECT_EQ(decoder_base64("+/+/").valeur(), "\xfb\xff\xbf");
  EXPECT_EQ(decoder_base64("").valeur(), "");

  std::string long_texte(300, 'x');
  std::string encode;
  const std::string bloc = "eHh4";  // "xxx"
  for (int i = 0; i < 100; ++i) encode += bloc;
  std::string avec_retours;
  for (std::size_t i = 0; i < encode.size(); i += 76) avec_retours += encode.substr(i, 76) + "\r\n";
  EXPECT_EQ(decoder_base64(avec_retours).valeur(), long_texte);

  for (const char* mauvais : {"YWJ!", "YW-j", "YWJj_", "é"}) {
    auto resultat = decoder_base64(mauvais);
    ASSERT_FALSE(resultat.ok()) << mauvais;
    EXPECT_EQ(resultat.erreur(), "Caractère base64 invalide");
  }
}

TEST(LienWhatsapp, SeulLePrefixeExactEstAccepte) {
  EXPECT_TRUE(est_lien_whatsapp("https://wa.me/242060000001?text=Bonjour%20%26%20merci"));
  EXPECT_TRUE(est_lien_whatsapp("https://wa.me/"));
  for (const char* refuse : {"HTTPS://WA.ME/242", "https://wa.me", "http://wa.me/242", "https://wa.me.evil/",
                             "https://example.com/", "file:///etc/passwd", " https://wa.me/242"}) {
    EXPECT_FALSE(est_lien_whatsapp(refuse)) << refuse;
  }
}

TEST(DossierBase, SuitLOrdreDesReplis) {
  DossierTemporaire dossier;
  const auto home = dossier.chemin() / "home";
  const auto config = dossier.chemin() / "config";
  fs::create_directories(config);
  std::ofstream(config / "user-dirs.dirs")
      << "# xdg\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\nXDG_DOCUMENTS_DIR=\"$HOME/Mes documents\"\n";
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

TEST(DossierDonnees, LocalAppDataPasseAvantXdg) {
  EXPECT_EQ(dossier_donnees_locales(environnement({{"LOCALAPPDATA", "/a"}, {"XDG_DATA_HOME", "/b"}})), fs::path("/a"));
  EXPECT_EQ(dossier_donnees_locales(environnement({{"XDG_DATA_HOME", "/b"}, {"HOME", "/h"}})), fs::path("/b"));
  EXPECT_EQ(dossier_donnees_locales(environnement({{"HOME", "/h"}})), fs::path("/h/.local/share"));
  EXPECT_EQ(dossier_donnees_locales(environnement({})), std::nullopt);
}

TEST(EnregistrerFichierLocal, EcritPuisRemplaceLeFichier) {
  Banc banc;
  auto premier = banc.table->executer("enregistrer_fichier_local", {{"dossierApp", "TAVRIN Movara"},
                                                                    {"nomFichier", "devis été.pdf"},
                                                                    {"contenuBase64", "YWJj"},
                                                                    {"ouvrirApres", false}});
  ASSERT_TRUE(premier.ok()) << premier.erreur();
  const fs::path attendu = banc.documents() / "TAVRIN Movara" / "devis _t_.pdf";
  EXPECT_EQ(premier.valeur().get<std::string>(), attendu.string());
  EXPECT_EQ(lire(attendu), "abc");
  EXPECT_TRUE(banc.lanceur->cibles.empty());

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
      {"devis.pdf .", false},
      {"x.pdf:flux.bat", false},
      {"document", false},
  };
  for (const auto& c : cas) {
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
  EXPECT_FALSE(fs::exists(banc.documents()));
  EXPECT_TRUE(banc.lanceur->cibles.empty());
}

TEST(EnregistrerFichierLocal, EchecsDuDisqueRapportes) {
  Banc banc;
  fs::create_directories(banc.documents());
  std::ofstream(banc.documents() / "Bloque") << "un fichier, pas un dossier";
  auto dossier = banc.table->executer("enregistrer_fichier_local",
                                      {{"dossierApp", "Bloque"}, {"nomFichier", "x.pdf"}, {"contenuBase64", "YWJj"}});
  ASSERT_FALSE(dossier.ok());
  EXPECT_TRUE(dossier.erreur().starts_with("Création dossier impossible : ")) << dossier.erreur();

  fs::create_directories(banc.documents() / "TAVRIN" / "pris.pdf");
  auto ecriture = banc.table->executer("enregistrer_fichier_local",
                                       {{"dossierApp", ""}, {"nomFichier", "pris.pdf"}, {"contenuBase64", "YWJj"}});
  ASSERT_FALSE(ecriture.ok());
  EXPECT_TRUE(ecriture.erreur().starts_with("Écriture fichier impossible : ")) << ecriture.erreur();
}

TEST(OuvrirUrlExterne, OuvreSeulementWhatsapp) {
  Banc banc;
  const std::string lien = "https://wa.me/242060000001?text=Devis%20%26%20facture";
  auto ouvert = banc.table->executer("ouvrir_url_externe", {{"url", lien}});
  ASSERT_TRUE(ouvert.ok()) << ouvert.erreur();
  EXPECT_TRUE(ouvert.valeur().is_null());
  EXPECT_EQ(banc.lanceur->cibles, std::vector<std::string>{lien});

  auto refuse = banc.table->executer("ouvrir_url_externe", {{"url", "https://example.com/"}});
  ASSERT_FALSE(refuse.ok());
  EXPECT_NE(refuse.erreur().find("WhatsApp"), std::string::npos);
  EXPECT_EQ(banc.lanceur->cibles.size(), 1u);

  banc.lanceur->echec = true;
  auto echec = banc.table->executer("ouvrir_url_externe", {{"url", lien}});
  ASSERT_FALSE(echec.ok());
  EXPECT_EQ(echec.erreur(), "Ouverture externe impossible : aucun programme associé");
}

TEST(TableCommandes, RefuseLesNomsEtArgumentsInconnus) {
  Banc banc;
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
  auto etat = banc.table->executer("etat_serveur_wifi", json::object());
  ASSERT_TRUE(etat.ok());
  ASSERT_TRUE(etat.valeur().is_string());
  EXPECT_EQ(etat.valeur().get<std::string>(),
            R"({"actif":false,"ip":"127.0.0.1","port":47820,"url_base":"","sessions":[],"revision":1})");
}
