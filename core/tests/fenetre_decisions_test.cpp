// What both window backends decide the same way (addresses, embedded files, navigation,
// downloads, printing), as tables; the same program runs on Linux and under Wine.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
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

// An address belongs to the program only with the app scheme, the host exactly localhost, no port
// or user part, and a path. Web links are http or https in any letter case.
TEST(FenetreDecisions, AdressesDuProgrammeEtLiensWeb) {
  struct Cas {
    const char* url;
    bool du_programme;
    bool web;
  };
  // No row has both flags set. blob:, file:, javascript: and the empty string are neither.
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

// The query and fragment are dropped and percent escapes are decoded. %2F becomes a real slash, so
// "/a%2Fb" gives "/a/b". A cut or non-hex escape, or any other origin, gives nullopt.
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
    // The header text is compared whole, so the order and the CRLF separators count, and there is
    // no CRLF after the last header.
    EXPECT_EQ(entetes_http(page),
              "Content-Type: text/html; charset=utf-8\r\nX-Content-Type-Options: nosniff\r\n"
              "Cache-Control: no-store\r\nContent-Security-Policy: " +
                  politique)
        << url;
  }

  // Every embedded file is served with its own type first, and only pages carry the policy.
  std::set<std::string> types_vus;
  for (const auto& fichier : ressources::fichiers_embarques()) {
    // The URL is built from identite::origine, so this loop passes only if that origin is one the
    // request handling accepts.
    const auto reponse = reponse_ressource(std::string(identite::origine) + "/" + std::string(fichier.chemin));
    ASSERT_EQ(reponse.statut, 200) << fichier.chemin;
    // Equal data() pointers require the reply to point at the embedded bytes rather than hold a
    // copy of them.
    EXPECT_EQ(reponse.contenu.data(), fichier.contenu.data());
    ASSERT_FALSE(reponse.entetes.empty());
    EXPECT_EQ(reponse.entetes.front().first, "Content-Type");
    EXPECT_EQ(reponse.entetes.front().second, fichier.type_media);
    const bool a_politique = entetes_http(reponse).find("Content-Security-Policy") != std::string::npos;
    // The policy header goes with any media type starting with text/html and with no other.
    EXPECT_EQ(a_politique, fichier.type_media.starts_with("text/html")) << fichier.chemin;
    types_vus.insert(std::string(fichier.type_media));
  }
  // At least one embedded file must be a script, so the loop above really checks the script type.
  EXPECT_TRUE(types_vus.contains("text/javascript; charset=utf-8"));

  // Unknown files and other origins: 404 in plain text, with nothing embedded.
  for (const char* url : {"app://localhost/absent.js", "app://localhost.autre/index.html",
                          "https://exemple.org/index.html", "app://localhost/index.html%"}) {
    const auto absent = reponse_ressource(url);
    EXPECT_EQ(absent.statut, 404) << url;
    EXPECT_EQ(absent.raison, "Not Found");
    EXPECT_TRUE(absent.contenu.empty());
    // The error text carries the full requested URL, query and all.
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
  // Inside the window, the program's own pages, about:blank, about:srcdoc and the program's blob
  // URLs are allowed. A web link opens outside only after a user gesture and is refused without
  // one. A new-window request takes no gesture flag, so any web link opens outside. Every other
  // address is refused both ways.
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
  // The lambda stands for the filesystem check, so only the paths in the set count as existing.
  const auto existe = [&](const fs::path& chemin) { return presents.contains(chemin); };
  struct Cas {
    const char* source;
    const char* nom;
    std::optional<std::string> fichier;  // under documents; nullopt: refused
  };
  // devis.pdf and devis (2).pdf both exist, so the next free number, 3, is used; notes counts as
  // taken too. Only the last component after either slash is kept, and its leading dot is dropped.
  // Each accented letter becomes one underscore, so é gives a single _ and spaces stay. A reserved
  // device name gets a leading _, and an empty name or ".." gives telechargement. Web, foreign
  // blob and file sources are refused.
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
    // The expected name is joined under Documents through chemin_utf8, like the path the function
    // builds.
    EXPECT_EQ(*destination, documents / chemin_utf8(*c.fichier)) << c.nom;
  }
  // Without a Documents folder there is nowhere to write.
  EXPECT_FALSE(destination_telechargement("blob:app://localhost/5f0c", "a.pdf", fs::path(), existe));
}

TEST(FenetreDecisions, MiseEnPageDemandeeParLaPage) {
  struct Cas {
    const char* arguments;
    std::optional<MiseEnPageImpression> attendu;
  };
  // Orientation must be exactly portrait or landscape, and the margin a JSON number from 0 to 50
  // inclusive. Decimals are allowed and extra keys are ignored. A missing key, a quoted number or
  // a value that is not an object is refused.
  const Cas cas[] = {
      {R"({"orientation":"portrait","marge_mm":12})", MiseEnPageImpression{false, 12}},
      {R"({"orientation":"landscape","marge_mm":10})", MiseEnPageImpression{true, 10}},
      {R"({"orientation":"landscape","marge_mm":0})", MiseEnPageImpression{true, 0}},
      {R"({"orientation":"portrait","marge_mm":50})", MiseEnPageImpression{false, 50}},
      {R"({"orientation":"portrait","marge_mm":12.5,"autre":1})", MiseEnPageImpression{false, 12.5}},
      // Anything else is refused.
      {R"({"orientation":"portrait","marge_mm":50.5})", std::nullopt},
      {R"({"orientation":"portrait","marge_mm":-1})", std::nullopt},
      {R"({"orientation":"portrait","marge_mm":"12"})", std::nullopt},
      {R"({"orientation":"Paysage","marge_mm":10})", std::nullopt},
      {R"({"orientation":"portrait"})", std::nullopt},
      {R"({"marge_mm":10})", std::nullopt},
      {R"(["portrait",12])", std::nullopt},
      {R"(null)", std::nullopt},
  };
  for (const auto& c : cas) {
    const auto lu = lire_mise_en_page_impression(nlohmann::json::parse(c.arguments));
    // The presence check is an ASSERT, so the lines below never read from an empty optional.
    ASSERT_EQ(lu.has_value(), c.attendu.has_value()) << c.arguments;
    if (!lu) continue;
    EXPECT_EQ(lu->paysage, c.attendu->paysage) << c.arguments;
    // Exact comparison of doubles holds here because 12.5 and the whole numbers are exactly
    // representable.
    EXPECT_EQ(lu->marge_mm, c.attendu->marge_mm) << c.arguments;
  }
  // Not a number a JSON parser keeps: NaN never passes.
  EXPECT_FALSE(lire_mise_en_page_impression(
      nlohmann::json{{"orientation", "portrait"}, {"marge_mm", std::numeric_limits<double>::quiet_NaN()}}));
}

TEST(FenetreDecisions, DestinationDesImpressions) {
#ifdef _WIN32
  // The path is absolute on each platform and holds non-ASCII letters to test the UTF-8
  // conversion.
  const std::string absolu = "C:\\essais\\impression été.pdf";
#else
  const std::string absolu = "/tmp/essais/impression été.pdf";
#endif
  // No path, whether null or empty, leaves the choice to the print dialog.
  EXPECT_EQ(destination_impression(nullptr).genre, Impression::dialogue);
  EXPECT_EQ(destination_impression("").genre, Impression::dialogue);
  const auto fichier = destination_impression(absolu.c_str());
  EXPECT_EQ(fichier.genre, Impression::fichier_pdf);
  EXPECT_EQ(fichier.fichier, chemin_utf8(absolu));
  // Any relative form is refused and carries no path.
  for (const char* refuse : {"impression.pdf", "./impression.pdf", "../impression.pdf", "essais/impression.pdf"}) {
    const auto destination = destination_impression(refuse);
    EXPECT_EQ(destination.genre, Impression::refusee) << refuse;
    EXPECT_TRUE(destination.fichier.empty()) << refuse;
  }
  // A folder is no file name.
#ifndef _WIN32
  EXPECT_EQ(destination_impression("/tmp/essais/").genre, Impression::refusee);
#endif
  // Written beside the file under a hidden name, in the same folder (so that the rename is atomic).
  const auto en_cours = fichier_impression_en_cours(chemin_utf8(absolu));
  // The temporary file shares the folder of the target.
  EXPECT_EQ(en_cours.parent_path(), chemin_utf8(absolu).parent_path());
  // The hidden name is a dot, the full file name, then ".en-cours".
  EXPECT_EQ(texte_chemin(en_cours.filename()), ".impression été.pdf.en-cours");
}

}  // namespace
