// What both window backends decide the same way (addresses, embedded files, navigation,
// downloads), as tables; the same program runs on Linux and under Wine.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "commun/identite.hpp"
#include "plateforme/texte_systeme.hpp"
#include "ressources/ressources.hpp"
#include "shell/decisions.hpp"

namespace fs = std::filesystem;
using namespace movara;
using namespace movara::fenetre;

namespace {

TEST(FenetreDecisions, AdressesDuProgrammeEtLiensWeb) {
  struct Cas {
    const char* url;
    bool du_programme;
    bool web;
  };
  const Cas cas[] = {
      {"app://localhost/index.html", true, false},
      {"app://localhost/", true, false},
      {"app://localhost/assets/x.js?v=1#haut", true, false},
      {"app://localhost", false, false},  // no path: not a page
      {"app://localhost.autre/index.html", false, false},
      {"app://localhost@autre/index.html", false, false},
      {"app://localhost:8080/index.html", false, false},
      {"app://autre/index.html", false, false},
      {"https://localhost/index.html", false, true},
      {"http://127.0.0.1:47820/", false, true},
      {"HTTPS://wa.me/2250700000000", false, true},
      {"blob:app://localhost/1b2c", false, false},
      {"file:///C:/Windows/win.ini", false, false},
      {"javascript:alert(1)", false, false},
      {"", false, false},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(est_url_du_programme(c.url), c.du_programme) << c.url;
    EXPECT_EQ(est_lien_web(c.url), c.web) << c.url;
  }
}

TEST(FenetreDecisions, CheminDesFichiersDemandes) {
  struct Cas {
    const char* url;
    std::optional<std::string> chemin;
  };
  const Cas cas[] = {
      {"app://localhost/index.html", "/index.html"},
      {"app://localhost/", "/"},
      {"app://localhost/assets/a.js?v=2#x", "/assets/a.js"},
      {"app://localhost/medias/logo%20clair.png", "/medias/logo clair.png"},
      {"app://localhost/a%2Fb", "/a/b"},
      {"app://localhost/a%2", std::nullopt},
      {"app://localhost/a%zz", std::nullopt},
      {"app://localhost.autre/index.html", std::nullopt},
      {"https://exemple.org/index.html", std::nullopt},
  };
  for (const auto& c : cas) EXPECT_EQ(chemin_ressource(c.url), c.chemin) << c.url;
}

TEST(FenetreDecisions, ReponsesAuxFichiersEmbarques) {
  const std::string politique(ressources::politique_securite);
  // The page: its type, nosniff, no cache, and the security policy.
  for (const char* url : {"app://localhost/index.html", "app://localhost/", "app://localhost/index.html?x=1"}) {
    const auto page = reponse_ressource(url);
    ASSERT_EQ(page.statut, 200) << url;
    EXPECT_EQ(page.raison, "OK");
    EXPECT_EQ(page.contenu, ressources::trouver_fichier("index.html")->contenu);
    EXPECT_EQ(entetes_http(page),
              "Content-Type: text/html; charset=utf-8\r\nX-Content-Type-Options: nosniff\r\n"
              "Cache-Control: no-store\r\nContent-Security-Policy: " +
                  politique)
        << url;
  }

  // Every embedded file is served with its own type first, and only pages carry the policy.
  std::set<std::string> types_vus;
  for (const auto& fichier : ressources::fichiers_embarques()) {
    const auto reponse = reponse_ressource(std::string(identite::origine) + "/" + std::string(fichier.chemin));
    ASSERT_EQ(reponse.statut, 200) << fichier.chemin;
    EXPECT_EQ(reponse.contenu.data(), fichier.contenu.data());
    ASSERT_FALSE(reponse.entetes.empty());
    EXPECT_EQ(reponse.entetes.front().first, "Content-Type");
    EXPECT_EQ(reponse.entetes.front().second, fichier.type_media);
    const bool a_politique = entetes_http(reponse).find("Content-Security-Policy") != std::string::npos;
    EXPECT_EQ(a_politique, fichier.type_media.starts_with("text/html")) << fichier.chemin;
    types_vus.insert(std::string(fichier.type_media));
  }
  EXPECT_TRUE(types_vus.contains("text/javascript; charset=utf-8"));

  // Unknown files and other origins: 404 in plain text, with nothing embedded.
  for (const char* url : {"app://localhost/absent.js", "app://localhost.autre/index.html",
                          "https://exemple.org/index.html", "app://localhost/index.html%"}) {
    const auto absent = reponse_ressource(url);
    EXPECT_EQ(absent.statut, 404) << url;
    EXPECT_EQ(absent.raison, "Not Found");
    EXPECT_TRUE(absent.contenu.empty());
    EXPECT_EQ(absent.erreur, std::string("Fichier introuvable : ") + url);
    EXPECT_EQ(entetes_http(absent),
              "Content-Type: text/plain; charset=utf-8\r\nX-Content-Type-Options: nosniff\r\nCache-Control: no-store");
  }
}

TEST(FenetreDecisions, NavigationEtNouvellesFenetres) {
  struct Cas {
    const char* url;
    bool geste;
    Navigation navigation;
    Navigation nouvelle_fenetre;
  };
  const auto P = Navigation::permettre;
  const auto R = Navigation::refuser;
  const auto D = Navigation::ouvrir_au_dehors;
  const Cas cas[] = {
      {"app://localhost/index.html", false, P, R},
      {"app://localhost/index.html#/module/devis", true, P, R},
      {"about:blank", false, P, R},
      {"about:srcdoc", false, P, R},
      {"blob:app://localhost/5f0c", false, P, R},
      {"blob:https://exemple.org/5f0c", true, R, R},
      {"https://wa.me/2250700000000?text=Bonjour", true, D, D},
      {"https://wa.me/2250700000000?text=Bonjour", false, R, D},
      {"http://192.168.1.10:47820/", true, D, D},
      {"app://localhost.autre/index.html", true, R, R},
      {"file:///C:/Users/x/Documents/devis.pdf", true, R, R},
      {"javascript:alert(1)", true, R, R},
      {"data:text/html,<p>x</p>", true, R, R},
      {"ms-settings:network", true, R, R},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(decider_navigation(c.url, c.geste), c.navigation) << c.url << " geste " << c.geste;
    EXPECT_EQ(decider_nouvelle_fenetre(c.url), c.nouvelle_fenetre) << c.url;
  }
}

TEST(FenetreDecisions, DestinationDesTelechargements) {
  const fs::path documents = chemin_utf8("/dossier/Élodie/Documents");
  const std::set<fs::path> presents = {documents / "devis.pdf", documents / "devis (2).pdf", documents / "notes"};
  const auto existe = [&](const fs::path& chemin) { return presents.contains(chemin); };
  struct Cas {
    const char* source;
    const char* nom;
    std::optional<std::string> fichier;  // under documents; nullopt: refused
  };
  const Cas cas[] = {
      {"blob:app://localhost/5f0c", "facture-12.pdf", "facture-12.pdf"},
      {"blob:app://localhost/5f0c", "devis.pdf", "devis (3).pdf"},  // never over a file
      {"blob:app://localhost/5f0c", "notes", "notes (2)"},
      {"data:text/csv;base64,YQ==", "export.csv", "export.csv"},
      {"app://localhost/medias/logo.png", "logo.png", "logo.png"},
      // The name only, safe, whatever the view proposes.
      {"blob:app://localhost/5f0c", "C:\\Users\\x\\Downloads\\caisse.csv", "caisse.csv"},
      {"blob:app://localhost/5f0c", "../../.bashrc", "bashrc"},
      {"blob:app://localhost/5f0c", "relevé été 2026.pdf", "relev_ _t_ 2026.pdf"},
      {"blob:app://localhost/5f0c", "aux.pdf", "_aux.pdf"},
      {"blob:app://localhost/5f0c", "", "telechargement"},
      {"blob:app://localhost/5f0c", "..", "telechargement"},
      // Downloads that do not come from the program itself.
      {"https://exemple.org/outil.exe", "outil.exe", std::nullopt},
      {"blob:https://exemple.org/5f0c", "x.pdf", std::nullopt},
      {"file:///C:/Windows/win.ini", "win.ini", std::nullopt},
  };
  for (const auto& c : cas) {
    const auto destination = destination_telechargement(c.source, c.nom, documents, existe);
    if (!c.fichier) {
      EXPECT_FALSE(destination) << c.source;
      continue;
    }
    ASSERT_TRUE(destination) << c.source << " " << c.nom;
    EXPECT_EQ(*destination, documents / chemin_utf8(*c.fichier)) << c.nom;
  }
  // Without a Documents folder there is nowhere to write.
  EXPECT_FALSE(destination_telechargement("blob:app://localhost/5f0c", "a.pdf", fs::path(), existe));
}

}  // namespace
