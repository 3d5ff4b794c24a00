// GTK 3 + WebKitGTK 4.1 backend of the window shell. The only file that includes the toolkit.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "commun/identite.hpp"
#include "commun/limites.hpp"
#include "commun/ouvriers.hpp"
#include "plateforme/chemins.hpp"
#include "plateforme/environnement.hpp"
#include "shell/decisions.hpp"
#include "shell/shell.hpp"

namespace movara {

namespace {

// Name of the isolated script world. The bridge script and the message handler are both registered
// in it, and the two must match for messages to reach the handler.
constexpr const char* monde_pont = "tavrin-pont";
// Handler name. The page script posts to the message handler under this name, and the signal
// detail connected in ouvrir uses the same text.
constexpr const char* canal = "tavrin";

// Injected into the top frame of the program's own origin only, in an isolated script world:
// the page talks to it through DOM events carrying JSON text, and frames of other origins
// can neither see the channel nor reach this script.
constexpr const char* script_pont = R"JS((() => {
  const repondre = (texte) => document.dispatchEvent(new CustomEvent('tavrin-reponse', { detail: texte }));
  document.addEventListener('tavrin-commande', (evenement) => {
    const texte = evenement.detail;
    if (typeof texte !== 'string') return;
    let id;
    try { id = JSON.parse(texte).id; } catch (e) { return; }
    window.webkit.messageHandlers.tavrin.postMessage(texte).then(
      (resultat) => repondre(JSON.stringify({ id, ok: true, resultat: JSON.parse(resultat) })),
      (erreur) => repondre(JSON.stringify({ id, ok: false, erreur: String((erreur && erreur.message) || erreur) })));
  });
  document.addEventListener('tavrin-noyau-ping', () => {
    document.dispatchEvent(new CustomEvent('tavrin-noyau-present'));
  });
})();)JS";

// WebKit getters may return null; this turns them into an empty view, so the decision functions
// never receive a null pointer.
std::string_view texte_ou_vide(const char* texte) { return texte != nullptr ? texte : ""; }

// A reply to one command call, carried from a worker thread back to the window's thread.
struct ReponseEnAttente {
  // Reference taken on the reply in message_recu and released by repondre.
  WebKitScriptMessageReply* reponse = nullptr;
  // Reference on the page's JavaScript context, kept so repondre can build the result string in
  // it.
  JSCContext* contexte_js = nullptr;
  // Filled by the worker thread before the reply is posted to the main loop; it starts as a JSON
  // null.
  Resultat<json> resultat = json(nullptr);
};

// Shell over a GTK top-level window holding one WebKit view. ouvrir builds everything and executer
// runs the GTK main loop. Every callback receives the object as its user data, so the object must
// outlive the loop.
class ShellGtk final : public Shell {
 public:
  explicit ShellGtk(TableCommandes& commandes) : m_commandes(commandes) {}

  // Stops the workers first, then destroys the window and drops the references ouvrir took.
  ~ShellGtk() override {
    m_ouvriers.arreter();
    if (m_fenetre != nullptr) gtk_widget_destroy(m_fenetre);
    if (m_reglages_impression != nullptr) g_object_unref(m_reglages_impression);
    if (m_contenu != nullptr) g_object_unref(m_contenu);
    if (m_contexte != nullptr) g_object_unref(m_contexte);
    if (m_donnees != nullptr) g_object_unref(m_donnees);
  }

  // Must run before executer. It sets up, in order: the data manager for the given folders, a web
  // context serving the program's scheme, the page-to-command bridge, the view with its policy
  // signals, and the window. It then starts loading the page.
  Resultat<void> ouvrir(const DescriptionFenetre& description) override {
    if (!gtk_init_check(nullptr, nullptr)) {
      return Erreur{"impossible d'ouvrir l'affichage graphique (variable DISPLAY ?)"};
    }
    m_page = description.page;

    const std::string donnees = description.dossier_donnees.string();
    const std::string cache = description.dossier_cache.string();
    m_donnees = webkit_website_data_manager_new("base-data-directory", donnees.c_str(), "base-cache-directory",
                                                cache.c_str(), nullptr);
    m_contexte = webkit_web_context_new_with_website_data_manager(m_donnees);
    // Registered before the view exists, so the very first load of the page already goes through
    // servir.
    webkit_web_context_register_uri_scheme(m_contexte, identite::schema, &ShellGtk::servir, this, nullptr);
    auto* securite = webkit_web_context_get_security_manager(m_contexte);
    // Secure and CORS-enabled, so pages on this scheme count as a secure context and may fetch
    // from it.
    webkit_security_manager_register_uri_scheme_as_secure(securite, identite::schema);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(securite, identite::schema);
    g_signal_connect(m_contexte, "download-started", G_CALLBACK(&ShellGtk::telechargement_commence), this);

    if (description.automatisation) {
      webkit_web_context_set_automation_allowed(m_contexte, TRUE);
      g_signal_connect(m_contexte, "automation-started", G_CALLBACK(&ShellGtk::automatisation_demarree), this);
    }

    m_contenu = webkit_user_content_manager_new();
    // The reply-capable handler lives in the isolated world only, matching the script injected
    // below.
    webkit_user_content_manager_register_script_message_handler_with_reply(m_contenu, canal, monde_pont);
    g_signal_connect(m_contenu, "script-message-with-reply-received::tavrin", G_CALLBACK(&ShellGtk::message_recu),
                     this);
    // Injection is limited to URLs under the origin, so the bridge script never runs in a page
    // loaded from elsewhere.
    const std::string origine_permise = std::string(identite::origine) + "/*";
    const gchar* permis[] = {origine_permise.c_str(), nullptr};
    auto* script = webkit_user_script_new_for_world(script_pont, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, monde_pont, permis,
                                                    nullptr);
    webkit_user_content_manager_add_script(m_contenu, script);
    // The content manager holds its own reference, so the local one is dropped.
    webkit_user_script_unref(script);

    m_vue = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_contexte, "user-content-manager",
                                         m_contenu, "is-controlled-by-automation", description.automatisation,
                                         nullptr));
    auto* reglages = webkit_web_view_get_settings(m_vue);
    // Lets the page's scripts reach the clipboard.
    webkit_settings_set_javascript_can_access_clipboard(reglages, TRUE);
    // The interface is forms and lists: painting without GL compositing is quicker on machines
    // without a usable GPU (measured under a software renderer: first screen ~40 % sooner).
    // WebDriver's screenshots need the compositor, so a driven window keeps it.
    if (!description.automatisation) {
      webkit_settings_set_hardware_acceleration_policy(reglages, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    // Developer tools and console output are enabled only when their variables exist, whatever
    // their value.
    webkit_settings_set_enable_developer_extras(reglages, std::getenv("MOVARA_OUTILS_DEV") != nullptr);
    webkit_settings_set_enable_write_console_messages_to_stdout(reglages, std::getenv("MOVARA_CONSOLE") != nullptr);

    // Every navigation and new-window request passes through decider, which applies
    // fenetre::decider_navigation.
    g_signal_connect(m_vue, "decide-policy", G_CALLBACK(&ShellGtk::decider), this);
    g_signal_connect(m_vue, "create", G_CALLBACK(&ShellGtk::nouvelle_fenetre), this);
    g_signal_connect(m_vue, "close", G_CALLBACK(&ShellGtk::vue_fermee), this);
    g_signal_connect(m_vue, "print", G_CALLBACK(&ShellGtk::impression_demandee), this);
    // The load-timing probe is connected only when this variable exists.
    if (std::getenv("MOVARA_MESURE_DEMARRAGE") != nullptr) {
      g_signal_connect(m_vue, "load-changed", G_CALLBACK(&ShellGtk::chargement_mesure), this);
    }

    m_fenetre = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(m_fenetre), description.titre.c_str());
    gtk_window_set_default_size(GTK_WINDOW(m_fenetre), description.largeur, description.hauteur);
    GdkGeometry minimum{};
    minimum.min_width = description.largeur_min;
    minimum.min_height = description.hauteur_min;
    // The geometry hint sets the smallest size the user can shrink the window to.
    gtk_window_set_geometry_hints(GTK_WINDOW(m_fenetre), nullptr, &minimum, GDK_HINT_MIN_SIZE);
    gtk_container_add(GTK_CONTAINER(m_fenetre), GTK_WIDGET(m_vue));
    g_signal_connect(m_fenetre, "delete-event", G_CALLBACK(&ShellGtk::fenetre_fermee), this);

    // Loading starts before the window is shown; the view paints once the main loop runs.
    webkit_web_view_load_uri(m_vue, m_page.c_str());
    gtk_widget_show_all(m_fenetre);
    return {};
  }

  // Blocks in the GTK main loop until quitter calls gtk_main_quit, having run the closing callback
  // first. It always returns 0.
  int executer(std::function<void()> a_la_fermeture) override {
    m_a_la_fermeture = std::move(a_la_fermeture);
    gtk_main();
    return 0;
  }

 private:
  // Files of the interface, from the program itself, with the content-security policy.
  static void servir(WebKitURISchemeRequest* requete, gpointer donnees) {
    (void)donnees;
    // Answers from embedded bytes, so nothing is read from disk. A non-200 answer becomes a GIO
    // not-found error on the request.
    const auto fichier = fenetre::reponse_ressource(texte_ou_vide(webkit_uri_scheme_request_get_uri(requete)));
    if (fichier.statut != 200) {
      GError* erreur = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, fichier.erreur.c_str());
      webkit_uri_scheme_request_finish_error(requete, erreur);
      g_error_free(erreur);
      return;
    }
    // No free function is given: the stream reads the embedded bytes in place.
    auto* flux = g_memory_input_stream_new_from_data(fichier.contenu.data(),
                                                     static_cast<gssize>(fichier.contenu.size()), nullptr);
    auto* reponse = webkit_uri_scheme_response_new(flux, static_cast<gint64>(fichier.contenu.size()));
    // Relies on Content-Type being the first header, as reponse_ressource builds it.
    webkit_uri_scheme_response_set_content_type(reponse, fichier.entetes.front().second.c_str());
    auto* entetes = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [nom, valeur] : fichier.entetes) soup_message_headers_append(entetes, nom.c_str(), valeur.c_str());
    webkit_uri_scheme_response_set_http_headers(reponse, entetes);
    webkit_uri_scheme_request_finish_with_response(requete, reponse);
    // The local references are dropped once the request is finished with the response.
    g_object_unref(reponse);
    g_object_unref(flux);
  }

  // A command call from the page: parsed here, run on a worker, answered on this thread.
  static gboolean message_recu(WebKitUserContentManager*, JSCValue* valeur, WebKitScriptMessageReply* reponse,
                               gpointer donnees) {
    // Checks the URI of the view's current page; only a page of the program's origin may call
    // commands.
    auto* shell = static_cast<ShellGtk*>(donnees);
    if (!fenetre::est_url_du_programme(texte_ou_vide(webkit_web_view_get_uri(shell->m_vue)))) {
      webkit_script_message_reply_return_error_message(reponse, "Appel refusé : origine inconnue");
      return TRUE;
    }
    // A non-string message becomes empty text. The non-throwing parse turns that into a discarded
    // value, which is not an object and is refused below.
    char* texte = jsc_value_is_string(valeur) ? jsc_value_to_string(valeur) : nullptr;
    // With exceptions off, bad JSON yields a discarded value instead of throwing inside a GLib
    // callback.
    json message = json::parse(texte != nullptr ? texte : "", nullptr, false);
    g_free(texte);
    if (!message.is_object() || !message.contains("commande") || !message["commande"].is_string()) {
      webkit_script_message_reply_return_error_message(reponse, "Appel de commande mal formé");
      return TRUE;
    }
    std::string nom = message["commande"].get<std::string>();
    // Missing arguments become an empty object; present ones are passed on whatever their type.
    json arguments = message.contains("arguments") ? message["arguments"] : json::object();
    // Printing needs the view and the GTK main loop, so it is handled here rather than on a
    // worker.
    if (nom == "imprimer_page") {
      shell->imprimer_page(arguments, valeur, reponse);
      return TRUE;
    }

    // Heap state handed from a worker to the main loop. The reply and the JS context get extra
    // references so they outlive this callback, and repondre deletes the block.
    auto* attente = new ReponseEnAttente{webkit_script_message_reply_ref(reponse),
                                         JSC_CONTEXT(g_object_ref(jsc_value_get_context(valeur))), json(nullptr)};
    // Captures the shell by pointer; the pool is stopped before the shell goes away, both in
    // quitter and in the destructor.
    shell->m_ouvriers.soumettre([shell, attente, nom = std::move(nom), arguments = std::move(arguments)] {
      // executer stops every exception of a command; only a failing allocation is left.
      try {
        attente->resultat = shell->m_commandes.executer(nom, arguments);
      } catch (...) {
        attente->resultat = Erreur{"Erreur interne de la commande " + nom};
      }
      // WebKit objects are touched only on the main thread, so the answer is posted to the default
      // main context, where repondre runs.
      g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, &ShellGtk::repondre, attente, nullptr);
    });
    return TRUE;
  }

  // Runs inside a GLib callback: nothing may throw through it. A result holding bytes that are
  // not UTF-8 (a folder name from the system) has them replaced, and an error text too.
  static gboolean repondre(gpointer donnees) {
    // Takes ownership back, so the block is freed whichever branch runs.
    std::unique_ptr<ReponseEnAttente> attente(static_cast<ReponseEnAttente*>(donnees));
    try {
      if (attente->resultat.ok()) {
        const std::string texte = attente->resultat.valeur().dump(-1, ' ', false, json::error_handler_t::replace);
        auto* valeur = jsc_value_new_string(attente->contexte_js, texte.c_str());
        webkit_script_message_reply_return_value(attente->reponse, valeur);
        g_object_unref(valeur);
      } else {
        // Round trip through JSON: dumping with replace and parsing back yields a std::string
        // where a stray non-UTF-8 byte has become U+FFFD.
        const std::string texte = json(attente->resultat.erreur()).dump(-1, ' ', false, json::error_handler_t::replace);
        const std::string erreur = json::parse(texte, nullptr, false).get<std::string>();
        webkit_script_message_reply_return_error_message(attente->reponse, erreur.c_str());
      }
    } catch (...) {
      webkit_script_message_reply_return_error_message(attente->reponse, "Réponse de commande illisible");
    }
    // Releases the references taken in message_recu, the context after the reply that used it.
    webkit_script_message_reply_unref(attente->reponse);
    g_object_unref(attente->contexte_js);
    return G_SOURCE_REMOVE;
  }

  // Navigation stays on the program's own files; web links go to the default browser.
  static gboolean decider(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer donnees) {
    auto* shell = static_cast<ShellGtk*>(donnees);
    // Response decisions are left to WebKit's default by returning FALSE.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* navigation = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    auto* requete = webkit_navigation_action_get_request(navigation);
    const char* uri = webkit_uri_request_get_uri(requete);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      // Let it reach "create", which decides and opens no window.
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    // The user-gesture flag decides whether a web link goes to the browser or is refused.
    switch (fenetre::decider_navigation(texte_ou_vide(uri), webkit_navigation_action_is_user_gesture(navigation))) {
      case fenetre::Navigation::permettre:
        webkit_policy_decision_use(decision);
        return TRUE;
      case fenetre::Navigation::ouvrir_au_dehors:
        shell->lancer(uri);
        break;
      case fenetre::Navigation::refuser:
        break;
    }
    // Both the outside opening and the refusal keep the view on its current page.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  // Returning null tells WebKit that no view was created, so the page never gets a second window.
  static GtkWidget* nouvelle_fenetre(WebKitWebView*, WebKitNavigationAction* navigation, gpointer donnees) {
    auto* shell = static_cast<ShellGtk*>(donnees);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(navigation));
    if (fenetre::decider_nouvelle_fenetre(texte_ou_vide(uri)) == fenetre::Navigation::ouvrir_au_dehors) {
      shell->lancer(uri);
    }
    return nullptr;
  }

  // Downloads the page starts itself (a[download] on a blob): into Documents, never over a file.
  static void telechargement_commence(WebKitWebContext*, WebKitDownload* telechargement, gpointer) {
    // No shell pointer is needed: destination_choisie works from the download alone.
    g_signal_connect(telechargement, "decide-destination", G_CALLBACK(&ShellGtk::destination_choisie), nullptr);
  }

  // Computes the folder for each download from system variables and known folders, with the
  // temporary directory passed along, then applies destination_telechargement. A refused download
  // is cancelled.
  static gboolean destination_choisie(WebKitDownload* telechargement, const gchar* nom_propose, gpointer) {
    const char* source = webkit_uri_request_get_uri(webkit_download_get_request(telechargement));
    std::error_code erreur;
    const auto documents = dossier_base_enregistrement(
        lire_variable_systeme, std::filesystem::temp_directory_path(erreur), dossiers_connus_systeme());
    const auto destination = fenetre::destination_telechargement(
        texte_ou_vide(source), texte_ou_vide(nom_propose), documents,
        [](const std::filesystem::path& chemin) { return std::filesystem::exists(chemin); });
    if (!destination) {
      webkit_download_cancel(telechargement);
      return TRUE;
    }
    // The folder is created before the destination is set, since WebKit writes the file there.
    std::filesystem::create_directories(destination->parent_path(), erreur);
    // Returning TRUE tells WebKit that the destination was decided here.
    webkit_download_set_destination(telechargement, destination->c_str());
    return TRUE;
  }

  // The page's own print request (`imprimer_page`): its main frame on A4 in the announced
  // orientation and margin, answered once the print is done, refused or cancelled.
  void imprimer_page(const json& arguments, JSCValue* valeur, WebKitScriptMessageReply* reponse) {
    // A bad layout answers the call with an error at once and starts no print.
    const auto mise_en_page = fenetre::lire_mise_en_page_impression(arguments);
    if (!mise_en_page) {
      webkit_script_message_reply_return_error_message(reponse, "Mise en page d'impression illisible");
      return;
    }
    auto* operation = webkit_print_operation_new(m_vue);
    // The operation keeps its own reference on the page setup, so the local one is dropped.
    auto* page = page_a4(*mise_en_page);
    webkit_print_operation_set_page_setup(operation, page);
    g_object_unref(page);
    // The reply and the JS context get references, so the answer can come after the dialog or the
    // file print ends.
    auto impression = std::make_unique<Impression>();
    impression->reponse = webkit_script_message_reply_ref(reponse);
    impression->contexte_js = JSC_CONTEXT(g_object_ref(jsc_value_get_context(valeur)));
    lancer_impression(operation, mise_en_page, std::move(impression));
    g_object_unref(operation);
  }

  // window.print() of the page. WebKitGTK prints the view's main frame from this operation,
  // whichever frame asked. (A view driven by automation never emits it.)
  static gboolean impression_demandee(WebKitWebView*, WebKitPrintOperation* operation, gpointer donnees) {
    // No layout and no reply: window.print() uses the dialog's choices and answers nobody. TRUE
    // stops further handlers of the signal.
    static_cast<ShellGtk*>(donnees)->lancer_impression(operation, std::nullopt, std::make_unique<Impression>());
    return TRUE;
  }

  // One print under way: the page's call waiting for its answer (none for window.print()), and
  // for a PDF printed by a test, the file written beside its name.
  struct Impression {
    // Set only for imprimer_page, and null after repondre, so the page is answered at most once.
    WebKitScriptMessageReply* reponse = nullptr;
    JSCContext* contexte_js = nullptr;
    // Hidden file being written for a PDF test print; empty for a dialog print.
    std::filesystem::path en_cours;
    std::filesystem::path fichier;
    // Failure text. When it is non-empty, the answer is an error and the partial file is removed.
    std::string erreur;

    // Drops the references still held when a print ends without having answered.
    ~Impression() {
      if (reponse != nullptr) webkit_script_message_reply_unref(reponse);
      if (contexte_js != nullptr) g_object_unref(contexte_js);
    }

    // Answers the page: {"imprime": bool}, or the failure's text.
    void repondre(bool imprime) {
      // window.print() has no reply, so there is nothing to send.
      if (reponse == nullptr) return;
      if (!erreur.empty()) {
        webkit_script_message_reply_return_error_message(reponse, erreur.c_str());
      } else {
        auto* valeur = jsc_value_new_string(contexte_js, imprime ? R"({"imprime":true})" : R"({"imprime":false})");
        webkit_script_message_reply_return_value(reponse, valeur);
        g_object_unref(valeur);
      }
      // Released here and cleared below, so the destructor does not release it again.
      webkit_script_message_reply_unref(reponse);
      reponse = nullptr;
    }
  };

  // Chooses where the print goes from the test variable. refusee answers at once, fichier_pdf
  // prints without a dialog, and otherwise the modal dialog runs with this run's earlier settings.
  void lancer_impression(WebKitPrintOperation* operation,
                         const std::optional<fenetre::MiseEnPageImpression>& mise_en_page,
                         std::unique_ptr<Impression> impression) {
    const auto destination = fenetre::destination_impression(std::getenv("MOVARA_IMPRESSION_PDF"));
    switch (destination.genre) {
      case fenetre::Impression::refusee:
        impression->erreur = "MOVARA_IMPRESSION_PDF doit être un chemin absolu : impression annulée";
        g_warning("%s", impression->erreur.c_str());
        impression->repondre(false);
        return;
      case fenetre::Impression::fichier_pdf:
        imprimer_dans_fichier(operation, destination.fichier, std::move(impression));
        return;
      case fenetre::Impression::dialogue:
        break;
    }
    // The printer and options chosen earlier in this run, on the paper the document asks for.
    if (m_reglages_impression != nullptr) {
      // A copy, so the orientation and paper set for this page leave the remembered settings
      // unchanged.
      auto* reglages = gtk_print_settings_copy(m_reglages_impression);
      if (mise_en_page) {
        gtk_print_settings_set_orientation(
            reglages, mise_en_page->paysage ? GTK_PAGE_ORIENTATION_LANDSCAPE : GTK_PAGE_ORIENTATION_PORTRAIT);
        auto* a4 = gtk_paper_size_new(GTK_PAPER_NAME_A4);
        gtk_print_settings_set_paper_size(reglages, a4);
        gtk_paper_size_free(a4);
      }
      webkit_print_operation_set_print_settings(operation, reglages);
      g_object_unref(reglages);
    }
    // Handlers are attached before the dialog runs, so the finished signal of an accepted print
    // finds its state.
    suivre(operation, std::move(impression));
    if (webkit_print_operation_run_dialog(operation, GTK_WINDOW(m_fenetre)) == WEBKIT_PRINT_OPERATION_RESPONSE_PRINT) {
      // Remembers what the user chose for the next dialog in this run, taking a reference before
      // dropping the old settings.
      if (auto* choisis = webkit_print_operation_get_print_settings(operation)) {
        g_object_ref(choisis);
        if (m_reglages_impression != nullptr) g_object_unref(m_reglages_impression);
        m_reglages_impression = choisis;
      }
    } else if (auto* donnees = g_object_get_data(G_OBJECT(operation), "tavrin-impression")) {
      // Cancelled: the operation ends here, without "finished" (were one to come, it would find
      // its handlers gone).
      impression_finie(operation, donnees);
    }
  }

  // A new page setup owned by the caller: A4, the requested orientation, and the same margin in
  // millimetres on all four sides.
  static GtkPageSetup* page_a4(const fenetre::MiseEnPageImpression& mise_en_page) {
    auto* page = gtk_page_setup_new();
    auto* a4 = gtk_paper_size_new(GTK_PAPER_NAME_A4);
    gtk_page_setup_set_paper_size(page, a4);
    gtk_paper_size_free(a4);
    gtk_page_setup_set_orientation(
        page, mise_en_page.paysage ? GTK_PAGE_ORIENTATION_LANDSCAPE : GTK_PAGE_ORIENTATION_PORTRAIT);
    gtk_page_setup_set_top_margin(page, mise_en_page.marge_mm, GTK_UNIT_MM);
    gtk_page_setup_set_bottom_margin(page, mise_en_page.marge_mm, GTK_UNIT_MM);
    gtk_page_setup_set_left_margin(page, mise_en_page.marge_mm, GTK_UNIT_MM);
    gtk_page_setup_set_right_margin(page, mise_en_page.marge_mm, GTK_UNIT_MM);
    return page;
  }

  // A PDF printed by a test, without a dialog: written beside its name, renamed once complete.
  void imprimer_dans_fichier(WebKitPrintOperation* operation, const std::filesystem::path& fichier,
                             std::unique_ptr<Impression> impression) {
    // en_cours is derived from the final name: /tmp/x.pdf prints into /tmp/.x.pdf.en-cours.
    impression->fichier = fichier;
    impression->en_cours = fenetre::fichier_impression_en_cours(fichier);
    GError* erreur = nullptr;
    // The print backend takes a URI, so the path is converted; a failed conversion answers with an
    // error.
    gchar* uri = g_filename_to_uri(impression->en_cours.c_str(), nullptr, &erreur);
    if (uri == nullptr) {
      impression->erreur = std::string("Impression dans ") + fichier.string() +
                           " impossible : " + (erreur != nullptr ? erreur->message : "?");
      g_clear_error(&erreur);
      g_warning("%s", impression->erreur.c_str());
      impression->repondre(false);
      return;
    }
    auto* reglages = gtk_print_settings_new();
    // The printer of GTK's file backend, under its name in the user's language.
    gtk_print_settings_set_printer(reglages, g_dgettext("gtk30", "Print to File"));
    gtk_print_settings_set(reglages, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gtk_print_settings_set(reglages, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
    g_free(uri);
    webkit_print_operation_set_print_settings(operation, reglages);
    g_object_unref(reglages);
    suivre(operation, std::move(impression));
    // Prints without a dialog using the settings above; completion arrives through finished.
    webkit_print_operation_print(operation);
  }

  // Keeps the operation and its print until "finished" (which follows "failed" too).
  static void suivre(WebKitPrintOperation* operation, std::unique_ptr<Impression> impression) {
    // The operation gets a reference held until impression_finie. The data key lets the
    // cancelled-dialog path in lancer_impression find the print.
    g_object_ref(operation);
    g_object_set_data(G_OBJECT(operation), "tavrin-impression", impression.get());
    // failed only records the message; finished, which receives ownership of the print, frees it.
    g_signal_connect(operation, "failed", G_CALLBACK(&ShellGtk::impression_echouee), impression.get());
    // release() hands ownership to the finished handler, which rebuilds the unique_ptr.
    g_signal_connect(operation, "finished", G_CALLBACK(&ShellGtk::impression_finie), impression.release());
  }

  static void impression_echouee(WebKitPrintOperation*, GError* erreur, gpointer donnees) {
    auto* impression = static_cast<Impression*>(donnees);
    // Recorded for impression_finie, which answers with it and removes the partial file.
    impression->erreur = std::string("Impression impossible : ") + (erreur != nullptr ? erreur->message : "?");
    g_warning("%s", impression->erreur.c_str());
  }

  // Runs once per print, from finished or from a cancelled dialog. Disconnecting by data and
  // clearing the key keep a later signal from reaching a freed print. For a PDF print, a failure
  // removes the hidden file and success renames it to its final name; a failed rename becomes the
  // answer's error.
  static void impression_finie(WebKitPrintOperation* operation, gpointer donnees) {
    std::unique_ptr<Impression> impression(static_cast<Impression*>(donnees));
    g_signal_handlers_disconnect_by_data(operation, donnees);
    g_object_set_data(G_OBJECT(operation), "tavrin-impression", nullptr);
    if (!impression->en_cours.empty()) {
      std::error_code erreur;
      if (!impression->erreur.empty()) {
        std::filesystem::remove(impression->en_cours, erreur);
      } else if (std::filesystem::rename(impression->en_cours, impression->fichier, erreur); erreur) {
        impression->erreur = "Impression : " + impression->en_cours.string() + " reste sans nom (" + erreur.message() +
                             ")";
        g_warning("%s", impression->erreur.c_str());
      }
    }
    impression->repondre(impression->erreur.empty());
    // Drops the reference taken in suivre.
    g_object_unref(operation);
  }

  // Opens a URI through the commands' launcher when one exists. With no launcher the link is
  // dropped; a failure is only logged.
  void lancer(const char* uri) {
    if (auto& lanceur = m_commandes.contexte().lanceur) {
      if (auto ouvert = lanceur->ouvrir(uri); !ouvert)
        g_warning("Ouverture externe impossible : %s", ouvert.erreur().c_str());
    }
  }

  // Start-up benchmark: wall-clock instants of the load event and of the interface's first screen.
  static void imprimer_instant(const char* etape) {
    // Microseconds since the epoch from g_get_real_time, flushed at once so a reading process sees
    // each line as it is written.
    std::printf("mesure %s %lld\n", etape, static_cast<long long>(g_get_real_time()));
    std::fflush(stdout);
  }

  static void chargement_mesure(WebKitWebView* vue, WebKitLoadEvent evenement, gpointer) {
    // Only the end of the load counts; earlier load events are ignored.
    if (evenement != WEBKIT_LOAD_FINISHED) return;
    imprimer_instant("chargement");
    constexpr const char* attente_premier_ecran = R"JS(
      await new Promise((fini) => {
        const voir = () => {
          const racine = document.getElementById('app');
          const premier = racine && racine.firstElementChild;
          if (premier && !premier.classList.contains('tavrin-chargement')) requestAnimationFrame(() => fini());
          else requestAnimationFrame(voir);
        };
        voir();
      });
      return true;)JS";
    // Runs the waiting script in the page; when it resolves, the second instant is printed,
    // otherwise the error text.
    webkit_web_view_call_async_javascript_function(
        vue, attente_premier_ecran, -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* resultat, gpointer) {
          GError* erreur = nullptr;
          if (auto* valeur = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), resultat,
                                                                                   &erreur)) {
            g_object_unref(valeur);
            imprimer_instant("premier_ecran");
          } else {
            std::printf("mesure erreur %s\n", erreur != nullptr ? erreur->message : "?");
            g_clear_error(&erreur);
          }
        },
        nullptr);
  }

  // Names the session after the window title, and answers requests for a view with the existing
  // one.
  static void automatisation_demarree(WebKitWebContext*, WebKitAutomationSession* session, gpointer donnees) {
    auto* info = webkit_application_info_new();
    webkit_application_info_set_name(info, identite::titre_fenetre);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(&ShellGtk::vue_pour_automatisation), donnees);
  }

  // Always the single view, so automation drives the window the user sees.
  static WebKitWebView* vue_pour_automatisation(WebKitAutomationSession*, gpointer donnees) {
    return static_cast<ShellGtk*>(donnees)->m_vue;
  }

  // window.close() from the page ends the program the same way as closing the window.
  static void vue_fermee(WebKitWebView*, gpointer donnees) { static_cast<ShellGtk*>(donnees)->quitter(); }

  // TRUE keeps GTK from destroying the window now; the destructor destroys it later.
  static gboolean fenetre_fermee(GtkWidget*, GdkEvent*, gpointer donnees) {
    static_cast<ShellGtk*>(donnees)->quitter();
    return TRUE;
  }

  void quitter() {
    // Guarded so that two close signals end the run only once. The order is: the caller's closing
    // callback, then stopping the workers, then leaving gtk_main.
    if (m_quitte) return;
    m_quitte = true;
    if (m_a_la_fermeture) m_a_la_fermeture();
    m_ouvriers.arreter();
    gtk_main_quit();
  }

  TableCommandes& m_commandes;
  // Pool of limites::threads_commandes threads that runs commands off the main loop.
  Ouvriers m_ouvriers{limites::threads_commandes};
  std::function<void()> m_a_la_fermeture;
  std::string m_page;
  // This and the next two references are released in the destructor.
  WebKitWebsiteDataManager* m_donnees = nullptr;
  WebKitWebContext* m_contexte = nullptr;
  WebKitUserContentManager* m_contenu = nullptr;
  // Not released on its own: it sits inside the window, which destroys it along with itself.
  WebKitWebView* m_vue = nullptr;
  GtkWidget* m_fenetre = nullptr;
  GtkPrintSettings* m_reglages_impression = nullptr;  // what the user chose in the last print dialog
  bool m_quitte = false;
};

}  // namespace

// The shell keeps a reference to commandes, which must outlive it.
std::unique_ptr<Shell> creer_shell(TableCommandes& commandes) { return std::make_unique<ShellGtk>(commandes); }

// GTK and WebKitGTK are linked into the program: nothing can be missing at this point.
Resultat<void> verifier_composant_affichage() { return {}; }

// Start-up errors go to standard error, one line each.
void signaler_erreur_demarrage(const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); }

}  // namespace movara
