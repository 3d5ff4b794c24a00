// WebView2 backend of the window shell (Windows). The only files that include the SDK are in
// this folder. Every WebView2 call happens on the window's thread (STA); commands run on worker
// threads and their replies come back through the window's message queue.
#include <windows.h>
// After windows.h.
#include <WebView2.h>
#include <shlwapi.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "commun/identite.hpp"
#include "commun/limites.hpp"
#include "commun/ouvriers.hpp"
#include "plateforme/chemins.hpp"
#include "plateforme/environnement.hpp"
#include "plateforme/texte_systeme.hpp"
#include "shell/decisions.hpp"
#include "shell/shell.hpp"
#include "shell/webview2/chargeur.hpp"
#include "shell/webview2/com.hpp"
#include "shell/webview2/options.hpp"

namespace movara {

namespace {

using webview2::Ref;
using webview2::TexteCom;

// The receiver takes ownership of the heap ReponseEnAttente in lParam: procedure wraps it in a
// unique_ptr, and vider_reponses deletes it if it is never handled.
constexpr UINT message_reponse = WM_APP + 1;  // lParam: a ReponseEnAttente to send to the page
// Registered once per process. A second registration is accepted when the class already exists.
constexpr const wchar_t* classe_fenetre = L"TavrinMovaraFenetre";
constexpr int icone_programme = 1;  // resource id in movara.rc

// Injected into every document before its scripts; acts only in the top document of the
// program's own origin. The page talks to it through DOM events carrying JSON text, as in the
// GTK window; it forwards them to the native side as web messages.
constexpr const wchar_t* script_pont =
    LR"JS((() => {
  if (window !== window.top || location.protocol !== 'app:' || location.host !== 'localhost') return;
  const webview = window.chrome && window.chrome.webview;
  if (!webview) return;
  webview.addEventListener('message', (evenement) => {
    document.dispatchEvent(new CustomEvent('tavrin-reponse', { detail: JSON.stringify(evenement.data) }));
  });
  document.addEventListener('tavrin-commande', (evenement) => {
    if (typeof evenement.detail === 'string') webview.postMessage(evenement.detail);
  });
  document.addEventListener('tavrin-noyau-ping', () => {
    document.dispatchEvent(new CustomEvent('tavrin-noyau-present'));
  });
})();)JS";

// Converts wide text coming from WebView2 into UTF-8 for the shell's decision functions.
std::string texte_large(std::wstring_view texte) { return utf8_depuis_large(texte); }

// Appends the code in hex to the system message text. %08lX pads to 8 digits, so "0x" plus 8
// digits plus the terminator fit easily in 16 bytes.
std::string cause_hresult(HRESULT code) {
  char hexa[16];
  std::snprintf(hexa, sizeof hexa, "0x%08lX", static_cast<unsigned long>(code));
  return message_systeme(static_cast<unsigned long>(code)) + " (" + hexa + ")";
}

// A reply to one command call, carried from a worker thread back to the window's thread.
struct ReponseEnAttente {
  // Copied as any JSON value from the call, so the page can match replies. It stays null when the
  // call has no id.
  json id;
  // Defaults to a successful JSON null until the command or the malformed-call branch sets it.
  Resultat<json> resultat = json(nullptr);
};

// The reply as the bridge script hands it to the page: {id, ok, resultat | erreur}. Bytes that
// are not UTF-8 (a folder name from the system) are replaced.
std::wstring reponse_json(const ReponseEnAttente& attente) {
  // The ok flag lets the page choose between resultat and erreur, and exactly one of the two is
  // written.
  json reponse = {{"id", attente.id}, {"ok", attente.resultat.ok()}};
  if (attente.resultat.ok()) {
    reponse["resultat"] = attente.resultat.valeur();
  } else {
    reponse["erreur"] = attente.resultat.erreur();
  }
  // dump(-1) gives compact text. The replace handler substitutes invalid UTF-8 instead of
  // throwing.
  return large_depuis_utf8(reponse.dump(-1, ' ', false, json::error_handler_t::replace));
}

class ShellWebView2 final : public Shell {
 public:
  // The table is held by reference and must outlive the shell.
  explicit ShellWebView2(TableCommandes& commandes) : m_commandes(commandes) {}

  // Workers stop, then the view closes, then the window is destroyed, queued replies are deleted
  // and COM is uninitialised. DestroyWindow is skipped when WM_DESTROY already nulled m_fenetre.
  ~ShellWebView2() override {
    m_ouvriers.arreter();
    fermer_vue();
    if (m_fenetre != nullptr) DestroyWindow(m_fenetre);
    vider_reponses();
    if (m_com_initialise) CoUninitialize();
  }

  // The order matters: the loader comes first, then COM as STA, then the hidden window, since the
  // controller needs its HWND. The data folder follows, then asynchronous environment creation,
  // whose callbacks run inside the wait loop below.
  Resultat<void> ouvrir(const DescriptionFenetre& description) override {
    auto chargeur = webview2::charger();
    if (!chargeur) return Erreur{chargeur.erreur()};
    m_chargeur = chargeur.valeur();

    // S_FALSE also counts as success here, so m_com_initialise is set and the destructor's
    // CoUninitialize stays balanced.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(com)) return Erreur{"initialisation de COM impossible : " + cause_hresult(com)};
    m_com_initialise = true;

    m_largeur_min = description.largeur_min;
    m_hauteur_min = description.hauteur_min;
    m_automatisation = description.automatisation;
    if (auto cree = creer_fenetre(description); !cree) return cree;

    std::error_code erreur;
    std::filesystem::create_directories(description.dossier_donnees, erreur);
    if (erreur) return Erreur{"dossier de données de la fenêtre impossible à créer : " + erreur.message()};

    auto options = webview2::options_environnement(large_depuis_utf8(identite::schema), webview2::version_cible_sdk());
    const std::wstring dossier = description.dossier_donnees.wstring();
    const std::wstring page = large_depuis_utf8(description.page);
    auto apres_environnement = webview2::rappel<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                                IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [this, page](HRESULT code, ICoreWebView2Environment* environnement) -> HRESULT {
          // echouer records the first error and returns S_OK, so the failure surfaces through
          // m_echec and ends the wait loop.
          if (FAILED(code) || environnement == nullptr) return echouer(code, "environnement WebView2");
          m_environnement = Ref<ICoreWebView2Environment>::partager(environnement);
          auto apres_controleur = webview2::rappel<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                                   IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
              [this, page](HRESULT code, ICoreWebView2Controller* controleur) -> HRESULT {
                if (FAILED(code) || controleur == nullptr) return echouer(code, "vue WebView2");
                const HRESULT configure = configurer(controleur, page);
                if (FAILED(configure)) return echouer(configure, "réglage de la vue WebView2");
                // Set only after the whole configuration, Navigate included, has succeeded.
                m_pret = true;
                return S_OK;
              });
          const HRESULT cree = environnement->CreateCoreWebView2Controller(m_fenetre, apres_controleur.get());
          if (FAILED(cree)) return echouer(cree, "vue WebView2");
          return S_OK;
        });
    const HRESULT lance = m_chargeur.creer_environnement(nullptr, dossier.c_str(), options.get(),
                                                         apres_environnement.get());
    // When launching fails, m_echec is already set, so the loop below does not run and ouvrir
    // returns that error.
    if (FAILED(lance)) echouer(lance, "environnement WebView2");

    // The window stays hidden until its view is there: never an empty window.
    MSG message;
    while (!m_pret && !m_echec) {
      const BOOL lu = GetMessageW(&message, nullptr, 0, 0);
      // GetMessageW returns 0 on WM_QUIT and -1 on error. Both end the wait as a failure unless an
      // earlier error is already recorded.
      if (lu <= 0) {
        if (!m_echec) m_echec = "fenêtre fermée pendant son ouverture";
        break;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    // On failure the window is never shown, and the destructor cleans up.
    if (m_echec) return Erreur{*m_echec};
    ShowWindow(m_fenetre, SW_SHOWDEFAULT);
    UpdateWindow(m_fenetre);
    return {};
  }

  // Runs until WM_QUIT and returns its wParam, which is 0 when it comes from PostQuitMessage in
  // WM_DESTROY. A GetMessageW error returns 0. Replies still queued are deleted afterwards.
  int executer(std::function<void()> a_la_fermeture) override {
    m_a_la_fermeture = std::move(a_la_fermeture);
    MSG message;
    int code = 0;
    for (;;) {
      const BOOL lu = GetMessageW(&message, nullptr, 0, 0);
      if (lu == 0) {
        code = static_cast<int>(message.wParam);
        break;
      }
      if (lu < 0) break;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    vider_reponses();
    return code;
  }

 private:
  // Passes this as the creation parameter so procedure can store the shell pointer at WM_NCCREATE.
  // The window has no WS_VISIBLE, so it stays hidden until ouvrir shows it.
  Resultat<void> creer_fenetre(const DescriptionFenetre& description) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW classe{};
    classe.cbSize = sizeof classe;
    classe.style = CS_HREDRAW | CS_VREDRAW;
    classe.lpfnWndProc = &ShellWebView2::procedure;
    classe.hInstance = instance;
    classe.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(icone_programme));
    classe.hIconSm = classe.hIcon;
    classe.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    // The system colour index plus one is the Win32 convention for using a system colour as a
    // class brush.
    classe.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    classe.lpszClassName = classe_fenetre;
    if (RegisterClassExW(&classe) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      return Erreur{"classe de fenêtre refusée : " + message_systeme(GetLastError())};
    }
    const std::wstring titre = large_depuis_utf8(description.titre);
    m_fenetre = CreateWindowExW(0, classe_fenetre, titre.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                description.largeur, description.hauteur, nullptr, nullptr, instance, this);
    if (m_fenetre == nullptr) return Erreur{"fenêtre impossible à créer : " + message_systeme(GetLastError())};
    // The sizes are in logical pixels: scaled to the monitor the window opens on.
    const UINT dpi = GetDpiForWindow(m_fenetre);
    RECT cadre{0, 0, MulDiv(description.largeur, static_cast<int>(dpi), 96),
               MulDiv(description.hauteur, static_cast<int>(dpi), 96)};
    AdjustWindowRectExForDpi(&cadre, WS_OVERLAPPEDWINDOW, FALSE, 0, dpi);
    // SWP_NOMOVE keeps the CW_USEDEFAULT position and only changes the size.
    SetWindowPos(m_fenetre, nullptr, 0, 0, cadre.right - cadre.left, cadre.bottom - cadre.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return {};
  }

  // Keeps only the first failure. It always returns S_OK so WebView2 callbacks report success
  // while the error travels through m_echec.
  HRESULT echouer(HRESULT code, const char* etape) {
    if (!m_echec) {
      // The loader answers "file not found" when no runtime fits.
      m_echec = code == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)
                    ? webview2::message_runtime_absent
                    : std::string(etape) + " impossible : " + cause_hresult(code);
    }
    return S_OK;
  }

  // Keeps the controller and view, sizes the view to the client area, then applies settings and
  // event handlers before injecting the bridge script and navigating. Any failing registration
  // aborts configuration, so ouvrir fails. A failing get_Settings only leaves the default
  // settings.
  HRESULT configurer(ICoreWebView2Controller* controleur, const std::wstring& page) {
    m_controleur = Ref<ICoreWebView2Controller>::partager(controleur);
    HRESULT code = controleur->get_CoreWebView2(m_vue.adresse());
    if (FAILED(code)) return code;
    ajuster_vue();

    Ref<ICoreWebView2Settings> reglages;
    if (SUCCEEDED(m_vue->get_Settings(reglages.adresse()))) {
      // Any value of MOVARA_OUTILS_DEV, even an empty one, turns developer tools on, and so does
      // automation mode.
      reglages->put_AreDevToolsEnabled(std::getenv("MOVARA_OUTILS_DEV") != nullptr || m_automatisation);
      reglages->put_IsStatusBarEnabled(FALSE);
      reglages->put_AreHostObjectsAllowed(FALSE);
      reglages->put_IsWebMessageEnabled(TRUE);
      // PINs and passwords are never offered for saving by the view.
      if (auto reglages4 = reglages.interroger<ICoreWebView2Settings4>(IID_ICoreWebView2Settings4)) {
        reglages4->put_IsPasswordAutosaveEnabled(FALSE);
        reglages4->put_IsGeneralAutofillEnabled(FALSE);
      }
    }

    // Matches every URL of the program's scheme in all resource contexts, so each such request
    // reaches servir.
    const std::wstring filtre = large_depuis_utf8(identite::schema) + L"://*";
    code = m_vue->AddWebResourceRequestedFilter(filtre.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    if (FAILED(code)) return code;
    // One token is reused for every registration, since no handler is removed one by one.
    EventRegistrationToken jeton{};
    code = m_vue->add_WebResourceRequested(
        webview2::rappel<ICoreWebView2WebResourceRequestedEventHandler,
                         IID_ICoreWebView2WebResourceRequestedEventHandler>(
            [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* arguments) { return servir(arguments); })
            .get(),
        &jeton);
    if (FAILED(code)) return code;
    code = m_vue->add_WebMessageReceived(
        webview2::rappel<ICoreWebView2WebMessageReceivedEventHandler, IID_ICoreWebView2WebMessageReceivedEventHandler>(
            [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* arguments) {
              return message_recu(arguments);
            })
            .get(),
        &jeton);
    if (FAILED(code)) return code;
    // The same handler object serves the top document and the frames, so both go through naviguer.
    auto navigation =
        webview2::rappel<ICoreWebView2NavigationStartingEventHandler, IID_ICoreWebView2NavigationStartingEventHandler>(
            [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* arguments) {
              return naviguer(arguments);
            });
    if (FAILED(code = m_vue->add_NavigationStarting(navigation.get(), &jeton))) return code;
    if (FAILED(code = m_vue->add_FrameNavigationStarting(navigation.get(), &jeton))) return code;
    code = m_vue->add_NewWindowRequested(
        webview2::rappel<ICoreWebView2NewWindowRequestedEventHandler, IID_ICoreWebView2NewWindowRequestedEventHandler>(
            [this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* arguments) {
              return nouvelle_fenetre(arguments);
            })
            .get(),
        &jeton);
    if (FAILED(code)) return code;
    // Download handling is registered only when the runtime offers ICoreWebView2_4. Otherwise
    // downloads keep WebView2's default behaviour.
    if (auto vue4 = m_vue.interroger<ICoreWebView2_4>(IID_ICoreWebView2_4)) {
      code = vue4->add_DownloadStarting(
          webview2::rappel<ICoreWebView2DownloadStartingEventHandler, IID_ICoreWebView2DownloadStartingEventHandler>(
              [this](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* arguments) {
                return telecharger(arguments);
              })
              .get(),
          &jeton);
      if (FAILED(code)) return code;
    }
    // window.print() opens the view's own print dialog; nothing to add here.
    code = m_vue->AddScriptToExecuteOnDocumentCreated(script_pont, nullptr);
    if (FAILED(code)) return code;
    return m_vue->Navigate(page.c_str());
  }

  // Files of the interface, from the program itself, with the same headers as in the GTK window.
  HRESULT servir(ICoreWebView2WebResourceRequestedEventArgs* arguments) {
    Ref<ICoreWebView2WebResourceRequest> requete;
    if (FAILED(arguments->get_Request(requete.adresse())) || !requete) return S_OK;
    TexteCom uri;
    if (FAILED(requete->get_Uri(uri.adresse()))) return S_OK;
    const auto reponse = fenetre::reponse_ressource(texte_large(uri.vue()));
    const std::string_view corps = reponse.statut == 200 ? reponse.contenu : std::string_view(reponse.erreur);
    auto flux = Ref<IStream>::adopter(
        SHCreateMemStream(reinterpret_cast<const BYTE*>(corps.data()), static_cast<UINT>(corps.size())));
    if (!flux) return E_OUTOFMEMORY;
    const std::wstring raison = large_depuis_utf8(reponse.raison);
    const std::wstring entetes = large_depuis_utf8(fenetre::entetes_http(reponse));
    Ref<ICoreWebView2WebResourceResponse> reponse_vue;
    const HRESULT code = m_environnement->CreateWebResourceResponse(flux.get(), reponse.statut, raison.c_str(),
                                                                    entetes.c_str(), reponse_vue.adresse());
    if (FAILED(code)) return code;
    return arguments->put_Response(reponse_vue.get());
  }

  // A command call from the page: checked and parsed here, run on a worker, answered on this thread.
  HRESULT message_recu(ICoreWebView2WebMessageReceivedEventArgs* arguments) {
    TexteCom source;
    if (FAILED(arguments->get_Source(source.adresse())) || !fenetre::est_url_du_programme(texte_large(source.vue()))) {
      return S_OK;  // another origin: no answer at all
    }
    TexteCom texte;
    if (FAILED(arguments->TryGetWebMessageAsString(texte.adresse()))) return S_OK;
    // With exceptions off, invalid JSON gives a discarded value, which is not an object and so
    // takes the malformed branch. An id is still kept when the object has one.
    json message = json::parse(texte_large(texte.vue()), nullptr, false);
    auto attente = std::make_unique<ReponseEnAttente>();
    if (message.is_object() && message.contains("id")) attente->id = message["id"];
    if (!message.is_object() || !message.contains("commande") || !message["commande"].is_string()) {
      attente->resultat = Erreur{"Appel de commande mal formé"};
      envoyer(std::move(attente));
      return S_OK;
    }
    std::string nom = message["commande"].get<std::string>();
    // A call without arguments runs with an empty object.
    json parametres = message.contains("arguments") ? message["arguments"] : json::object();
    // The window handle is copied, so the worker never reads m_fenetre, which WM_DESTROY clears on
    // the window thread. The raw reply pointer is owned again by the unique_ptr inside the task.
    m_ouvriers.soumettre([this, fenetre = m_fenetre, attente = attente.release(), nom = std::move(nom),
                          parametres = std::move(parametres)] {
      std::unique_ptr<ReponseEnAttente> reponse(attente);
      // executer stops every exception of a command; only a failing allocation is left.
      try {
        reponse->resultat = m_commandes.executer(nom, parametres);
      } catch (...) {
        reponse->resultat = Erreur{"Erreur interne de la commande " + nom};
      }
      // Back to the window's thread; if the window is gone, the reply goes with it.
      if (PostMessageW(fenetre, message_reponse, 0, reinterpret_cast<LPARAM>(reponse.get()))) reponse.release();
    });
    return S_OK;
  }

  // The unique_ptr frees the reply after sending. Once the view is closed, the reply is simply
  // dropped.
  void envoyer(std::unique_ptr<ReponseEnAttente> attente) {
    if (!m_vue) return;
    const std::wstring texte = reponse_json(*attente);
    m_vue->PostWebMessageAsJson(texte.c_str());
  }

  // An unreadable URI cancels the navigation. The user-gesture flag goes to decider_navigation,
  // whose three outcomes are: allow, open outside and cancel, or just cancel.
  HRESULT naviguer(ICoreWebView2NavigationStartingEventArgs* arguments) {
    TexteCom uri;
    if (FAILED(arguments->get_Uri(uri.adresse()))) return arguments->put_Cancel(TRUE);
    BOOL geste = FALSE;
    arguments->get_IsUserInitiated(&geste);
    const std::string adresse = texte_large(uri.vue());
    const auto decision = fenetre::decider_navigation(adresse, geste != FALSE);
    if (decision == fenetre::Navigation::permettre) return S_OK;
    if (decision == fenetre::Navigation::ouvrir_au_dehors) lancer(adresse);
    return arguments->put_Cancel(TRUE);
  }

  HRESULT nouvelle_fenetre(ICoreWebView2NewWindowRequestedEventArgs* arguments) {
    // Setting Handled without providing a window means WebView2 creates none. The address is
    // opened outside only when decider_nouvelle_fenetre says so.
    arguments->put_Handled(TRUE);  // never a second window of the program
    TexteCom uri;
    if (FAILED(arguments->get_Uri(uri.adresse()))) return S_OK;
    const std::string adresse = texte_large(uri.vue());
    if (fenetre::decider_nouvelle_fenetre(adresse) == fenetre::Navigation::ouvrir_au_dehors) lancer(adresse);
    return S_OK;
  }

  HRESULT telecharger(ICoreWebView2DownloadStartingEventArgs* arguments) {
    Ref<ICoreWebView2DownloadOperation> operation;
    TexteCom source;
    TexteCom propose;
    // Any failure to read the operation, its URI or the proposed path cancels the download.
    if (FAILED(arguments->get_DownloadOperation(operation.adresse())) || !operation ||
        FAILED(operation->get_Uri(source.adresse())) || FAILED(arguments->get_ResultFilePath(propose.adresse()))) {
      return arguments->put_Cancel(TRUE);
    }
    auto& contexte = m_commandes.contexte();
    // The destination is computed from the source URI, the proposed path and the documents folder.
    // A callback lets destination_telechargement test whether a path exists without throwing.
    const auto documents = dossier_base_enregistrement(contexte.environnement, contexte.dossier_temporaire,
                                                       contexte.dossiers_connus);
    const auto destination = fenetre::destination_telechargement(texte_large(source.vue()), texte_large(propose.vue()),
                                                                 documents, [](const std::filesystem::path& chemin) {
                                                                   std::error_code erreur;
                                                                   return std::filesystem::exists(chemin, erreur);
                                                                 });
    // No destination cancels the download. A failure to create the folder is ignored here.
    if (!destination) return arguments->put_Cancel(TRUE);
    std::error_code erreur;
    std::filesystem::create_directories(destination->parent_path(), erreur);
    arguments->put_ResultFilePath(destination->wstring().c_str());
    return arguments->put_Handled(TRUE);  // no download bubble over the interface
  }

  // Without a launcher nothing happens. A failure to open is only written to stderr.
  void lancer(const std::string& adresse) {
    if (auto& lanceur = m_commandes.contexte().lanceur) {
      if (auto ouvert = lanceur->ouvrir(adresse); !ouvert) {
        std::fprintf(stderr, "Ouverture externe impossible : %s\n", ouvert.erreur().c_str());
      }
    }
  }

  // Called from WM_SIZE and configurer. WM_SIZE messages that arrive before the controller exists
  // do nothing.
  void ajuster_vue() {
    if (!m_controleur) return;
    RECT client{};
    GetClientRect(m_fenetre, &client);
    m_controleur->put_Bounds(client);
  }

  // Closes the controller, then drops the view, controller and environment references. Used by
  // both quitter and the destructor.
  void fermer_vue() {
    if (m_controleur) m_controleur->Close();
    m_vue.vider();
    m_controleur.vider();
    m_environnement.vider();
  }

  // Replies that arrived after the view closed.
  void vider_reponses() {
    MSG message;
    // Only message_reponse messages are taken, and each reply is deleted without being sent.
    while (PeekMessageW(&message, nullptr, message_reponse, message_reponse, PM_REMOVE)) {
      delete reinterpret_cast<ReponseEnAttente*>(message.lParam);
    }
  }

  // Runs once, guarded by m_quitte. The closing callback runs first while the view is still open,
  // then workers stop and the view closes. DestroyWindow leads to WM_DESTROY, which posts WM_QUIT
  // and ends executer.
  void quitter() {
    if (m_quitte) return;
    m_quitte = true;
    if (m_a_la_fermeture) m_a_la_fermeture();
    m_ouvriers.arreter();
    fermer_vue();
    DestroyWindow(m_fenetre);
  }

  static LRESULT CALLBACK procedure(HWND fenetre, UINT message, WPARAM w, LPARAM l) {
    // Stores the shell pointer from CreateWindowExW's last argument. Messages sent before
    // WM_NCCREATE, such as WM_GETMINMAXINFO, find no pointer and get default handling.
    if (message == WM_NCCREATE) {
      auto* creation = reinterpret_cast<CREATESTRUCTW*>(l);
      SetWindowLongPtrW(fenetre, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    auto* shell = reinterpret_cast<ShellWebView2*>(GetWindowLongPtrW(fenetre, GWLP_USERDATA));
    if (shell == nullptr) return DefWindowProcW(fenetre, message, w, l);
    switch (message) {
      case WM_SIZE:
        shell->ajuster_vue();
        return 0;
      case WM_GETMINMAXINFO: {
        const UINT dpi = GetDpiForWindow(fenetre);
        // The minimum size is in logical pixels, scaled like the initial size. For example, 400 at
        // 120 dpi gives 500 client pixels before the frame is added.
        RECT minimum{0, 0, MulDiv(shell->m_largeur_min, static_cast<int>(dpi), 96),
                     MulDiv(shell->m_hauteur_min, static_cast<int>(dpi), 96)};
        AdjustWindowRectExForDpi(&minimum, WS_OVERLAPPEDWINDOW, FALSE, 0, dpi);
        auto* info = reinterpret_cast<MINMAXINFO*>(l);
        info->ptMinTrackSize = {minimum.right - minimum.left, minimum.bottom - minimum.top};
        return 0;
      }
      case WM_DPICHANGED: {
        // lParam holds the rectangle Windows suggests for the new DPI. Applying it resizes the
        // window, and the resulting WM_SIZE refits the view.
        const auto* propose = reinterpret_cast<const RECT*>(l);
        SetWindowPos(fenetre, nullptr, propose->left, propose->top, propose->right - propose->left,
                     propose->bottom - propose->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
      }
      case message_reponse:
        // The unique_ptr takes ownership, so envoyer frees the reply whether or not the view still
        // exists.
        shell->envoyer(std::unique_ptr<ReponseEnAttente>(reinterpret_cast<ReponseEnAttente*>(l)));
        return 0;
      // Not passed to DefWindowProcW: quitter runs the closing callback first and destroys the
      // window itself.
      case WM_CLOSE:
        shell->quitter();
        return 0;
      case WM_DESTROY:
        // Clearing the pointer sends later messages to DefWindowProcW. The null m_fenetre tells
        // the destructor the window is already gone.
        SetWindowLongPtrW(fenetre, GWLP_USERDATA, 0);
        shell->m_fenetre = nullptr;
        PostQuitMessage(0);
        return 0;
      default:
        return DefWindowProcW(fenetre, message, w, l);
    }
  }

  TableCommandes& m_commandes;
  // The worker count comes from limites::threads_commandes.
  Ouvriers m_ouvriers{limites::threads_commandes};
  std::function<void()> m_a_la_fermeture;
  webview2::Chargeur m_chargeur;
  HWND m_fenetre = nullptr;
  Ref<ICoreWebView2Environment> m_environnement;
  Ref<ICoreWebView2Controller> m_controleur;
  Ref<ICoreWebView2> m_vue;
  // Holds the first failure text while opening. Once set, ouvrir returns it.
  std::optional<std::string> m_echec;
  int m_largeur_min = 0;
  int m_hauteur_min = 0;
  bool m_automatisation = false;
  bool m_com_initialise = false;
  // Set by the controller callback once the page is navigating, which ends the wait loop in
  // ouvrir.
  bool m_pret = false;
  bool m_quitte = false;
};

// A desktop the user sees: not so for a service, or a session without one.
bool bureau_visible() {
  // Any failure to read the window station flags counts as no visible desktop.
  USEROBJECTFLAGS drapeaux{};
  HWINSTA station = GetProcessWindowStation();
  if (station == nullptr) return false;
  if (!GetUserObjectInformationW(station, UOI_FLAGS, &drapeaux, sizeof drapeaux, nullptr)) return false;
  return (drapeaux.dwFlags & WSF_VISIBLE) != 0;
}

}  // namespace

// Nothing is opened here. The window and the view only come with ouvrir.
std::unique_ptr<Shell> creer_shell(TableCommandes& commandes) { return std::make_unique<ShellWebView2>(commandes); }

// Loads the loader and checks the runtime without creating a window or initialising COM.
Resultat<void> verifier_composant_affichage() {
  auto chargeur = webview2::charger();
  if (!chargeur) return Erreur{chargeur.erreur()};
  return webview2::verifier_runtime(chargeur.valeur());
}

// The message always goes to stderr, flushed. A dialog is added only when a desktop is visible and
// MOVARA_SANS_DIALOGUE is unset, whatever its value.
void signaler_erreur_demarrage(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  if (std::getenv("MOVARA_SANS_DIALOGUE") != nullptr || !bureau_visible()) return;
  const std::wstring texte = large_depuis_utf8(message);
  const std::wstring titre = large_depuis_utf8(identite::titre_fenetre);
  MessageBoxW(nullptr, texte.c_str(), titre.c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace movara
