/*
 * Builds the WebView2 environment options object in this process from two COM classes, each
 * holding values set through put_/Set calls and handing out caller-owned copies through get_/Get
 * calls. EnregistrementSchema describes one custom scheme: its name, the secure flag, the
 * authority flag and the allowed origins. OptionsEnvironnement holds the browser arguments, the
 * language, the target version, three flags and a list of scheme registrations, keeping one
 * reference on each. options_environnement creates one object of each class, marks the scheme
 * secure and with an authority component, and attaches it as the only registration.
 */
#include "shell/webview2/options.hpp"

#include <vector>

namespace movara::webview2 {

namespace {

// A text property held as a wide string and handed out as a copy WebView2 frees.
HRESULT donner_texte(const std::wstring& texte, LPWSTR* valeur) {
  // A null out-pointer gives E_POINTER and nothing is written.
  if (valeur == nullptr) return E_POINTER;
  *valeur = copie_com(texte);
  // A null result from copie_com is taken as a failed allocation, so the caller gets E_OUTOFMEMORY
  // with *valeur left null.
  return *valeur != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Same null rule as donner_texte, for flags that need no allocation.
HRESULT donner_booleen(BOOL booleen, BOOL* valeur) {
  if (valeur == nullptr) return E_POINTER;
  *valeur = booleen;
  return S_OK;
}

// One custom scheme. The name is fixed at construction, both flags start FALSE and the origin list
// starts empty until a setter changes them.
class EnregistrementSchema final : public ICoreWebView2CustomSchemeRegistration, public ObjetCom<EnregistrementSchema> {
 public:
  explicit EnregistrementSchema(std::wstring schema) : m_schema(std::move(schema)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** objet) override { return demander_interface(iid, objet); }
  ULONG STDMETHODCALLTYPE AddRef() override { return ajouter_reference(); }
  ULONG STDMETHODCALLTYPE Release() override { return retirer_reference(); }
  // Both IUnknown and the registration IID yield the same pointer. Any other IID gives null.
  void* interface_pour(REFIID iid) {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ICoreWebView2CustomSchemeRegistration)) {
      return static_cast<ICoreWebView2CustomSchemeRegistration*>(this);
    }
    return nullptr;
  }

  HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* valeur) override { return donner_texte(m_schema, valeur); }
  HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* valeur) override { return donner_booleen(m_sur, valeur); }
  HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL valeur) override {
    m_sur = valeur;
    return S_OK;
  }
  // The outputs are zeroed first, so every early return leaves the caller with 0 and null. An
  // empty list returns S_OK without allocating.
  HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* nombre, LPWSTR** origines) override {
    if (nombre == nullptr || origines == nullptr) return E_POINTER;
    *nombre = 0;
    *origines = nullptr;
    if (m_origines.empty()) return S_OK;
    // The array is sized for the origins, for example 3 origins take 3 * sizeof(LPWSTR) bytes. The
    // caller frees each string and then the array.
    auto* tableau = static_cast<LPWSTR*>(CoTaskMemAlloc(m_origines.size() * sizeof(LPWSTR)));
    if (tableau == nullptr) return E_OUTOFMEMORY;
    for (std::size_t i = 0; i < m_origines.size(); ++i) {
      tableau[i] = copie_com(m_origines[i]);
      // If copy i fails, the copies 0 to i-1 and the array are freed, so a failure at i = 2 frees
      // tableau[0] and tableau[1]. The outputs stay 0 and null.
      if (tableau[i] == nullptr) {
        for (std::size_t j = 0; j < i; ++j) CoTaskMemFree(tableau[j]);
        CoTaskMemFree(tableau);
        return E_OUTOFMEMORY;
      }
    }
    *nombre = static_cast<UINT32>(m_origines.size());
    *origines = tableau;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32 nombre, LPCWSTR* origines) override {
    // A count of 0 with a null array is accepted and clears the list. Each origin is copied into a
    // wstring, so the caller's strings need not outlive the call.
    if (nombre > 0 && origines == nullptr) return E_POINTER;
    m_origines.assign(origines, origines + nombre);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* valeur) override {
    return donner_booleen(m_autorite, valeur);
  }
  HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL valeur) override {
    m_autorite = valeur;
    return S_OK;
  }

 private:
  std::wstring m_schema;
  BOOL m_sur = FALSE;
  BOOL m_autorite = FALSE;
  std::vector<std::wstring> m_origines;
};

// A single object is reachable as all four option interfaces, so values set through one of them
// are read back through any other.
class OptionsEnvironnement final : public ICoreWebView2EnvironmentOptions,
                                   public ICoreWebView2EnvironmentOptions2,
                                   public ICoreWebView2EnvironmentOptions3,
                                   public ICoreWebView2EnvironmentOptions4,
                                   public ObjetCom<OptionsEnvironnement> {
 public:
  explicit OptionsEnvironnement(std::wstring version_cible) : m_version_cible(std::move(version_cible)) {}
  // Gives back the one reference per registration taken in SetCustomSchemeRegistrations.
  ~OptionsEnvironnement() {
    for (auto* enregistrement : m_schemas) enregistrement->Release();
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** objet) override { return demander_interface(iid, objet); }
  ULONG STDMETHODCALLTYPE AddRef() override { return ajouter_reference(); }
  ULONG STDMETHODCALLTYPE Release() override { return retirer_reference(); }
  // IUnknown maps to the first options interface, the same pointer options_environnement returns.
  void* interface_pour(REFIID iid) {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ICoreWebView2EnvironmentOptions)) {
      return static_cast<ICoreWebView2EnvironmentOptions*>(this);
    }
    if (IsEqualIID(iid, IID_ICoreWebView2EnvironmentOptions2))
      return static_cast<ICoreWebView2EnvironmentOptions2*>(this);
    if (IsEqualIID(iid, IID_ICoreWebView2EnvironmentOptions3))
      return static_cast<ICoreWebView2EnvironmentOptions3*>(this);
    if (IsEqualIID(iid, IID_ICoreWebView2EnvironmentOptions4))
      return static_cast<ICoreWebView2EnvironmentOptions4*>(this);
    return nullptr;
  }

  // ICoreWebView2EnvironmentOptions
  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* valeur) override {
    return donner_texte(m_arguments, valeur);
  }
  // Null is stored as an empty string, so the getter later returns a copy of an empty string,
  // never null.
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR valeur) override {
    m_arguments = valeur != nullptr ? valeur : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* valeur) override { return donner_texte(m_langue, valeur); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR valeur) override {
    m_langue = valeur != nullptr ? valeur : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* valeur) override {
    return donner_texte(m_version_cible, valeur);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR valeur) override {
    m_version_cible = valeur != nullptr ? valeur : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* valeur) override {
    return donner_booleen(m_connexion_unique, valeur);
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL valeur) override {
    m_connexion_unique = valeur;
    return S_OK;
  }
  // ICoreWebView2EnvironmentOptions2
  HRESULT STDMETHODCALLTYPE get_ExclusiveUserDataFolderAccess(BOOL* valeur) override {
    return donner_booleen(m_dossier_exclusif, valeur);
  }
  HRESULT STDMETHODCALLTYPE put_ExclusiveUserDataFolderAccess(BOOL valeur) override {
    m_dossier_exclusif = valeur;
    return S_OK;
  }
  // ICoreWebView2EnvironmentOptions3
  HRESULT STDMETHODCALLTYPE get_IsCustomCrashReportingEnabled(BOOL* valeur) override {
    return donner_booleen(m_rapports_propres, valeur);
  }
  HRESULT STDMETHODCALLTYPE put_IsCustomCrashReportingEnabled(BOOL valeur) override {
    m_rapports_propres = valeur;
    return S_OK;
  }
  // ICoreWebView2EnvironmentOptions4: the array and its members belong to the caller.
  HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(UINT32* nombre,
                                                         ICoreWebView2CustomSchemeRegistration*** schemas) override {
    // The outputs are zeroed first, and an empty list returns 0 with no array.
    if (nombre == nullptr || schemas == nullptr) return E_POINTER;
    *nombre = 0;
    *schemas = nullptr;
    if (m_schemas.empty()) return S_OK;
    auto* tableau = static_cast<ICoreWebView2CustomSchemeRegistration**>(
        CoTaskMemAlloc(m_schemas.size() * sizeof(ICoreWebView2CustomSchemeRegistration*)));
    if (tableau == nullptr) return E_OUTOFMEMORY;
    for (std::size_t i = 0; i < m_schemas.size(); ++i) {
      tableau[i] = m_schemas[i];
      // Each entry gets its own AddRef, so the caller releases every member and then frees the
      // array with CoTaskMemFree.
      tableau[i]->AddRef();
    }
    *nombre = static_cast<UINT32>(m_schemas.size());
    *schemas = tableau;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(UINT32 nombre,
                                                         ICoreWebView2CustomSchemeRegistration** schemas) override {
    if (nombre > 0 && schemas == nullptr) return E_POINTER;
    // The old references are released, the new pointers are copied and each one gets one AddRef.
    // Passing a count of 0 empties the list.
    for (auto* enregistrement : m_schemas) enregistrement->Release();
    m_schemas.assign(schemas, schemas + nombre);
    for (auto* enregistrement : m_schemas) enregistrement->AddRef();
    return S_OK;
  }

 private:
  std::wstring m_arguments;
  std::wstring m_langue;
  std::wstring m_version_cible;
  BOOL m_connexion_unique = FALSE;
  BOOL m_dossier_exclusif = FALSE;
  BOOL m_rapports_propres = FALSE;
  // Raw pointers, each backed by one reference this object owns until it is replaced or destroyed.
  std::vector<ICoreWebView2CustomSchemeRegistration*> m_schemas;
};

}  // namespace

// Returns the options WebView2 reads at start, built around the one scheme given by the caller.
Ref<ICoreWebView2EnvironmentOptions> options_environnement(const std::wstring& schema,
                                                           const std::wstring& version_cible) {
  auto options = Ref<OptionsEnvironnement>::adopter(new OptionsEnvironnement(version_cible));
  auto enregistrement = Ref<EnregistrementSchema>::adopter(new EnregistrementSchema(schema));
  // Both flags are set before the registration is attached, so the options only ever list the
  // finished registration.
  enregistrement->put_TreatAsSecure(TRUE);
  enregistrement->put_HasAuthorityComponent(TRUE);
  ICoreWebView2CustomSchemeRegistration* schemas[] = {enregistrement.get()};
  // The options take their own reference in SetCustomSchemeRegistrations, so the stack array only
  // needs to live for the call.
  options->SetCustomSchemeRegistrations(1, schemas);
  // Handed out through the first options interface, the same pointer QueryInterface gives for
  // IUnknown.
  return Ref<ICoreWebView2EnvironmentOptions>::partager(static_cast<ICoreWebView2EnvironmentOptions*>(options.get()));
}

}  // namespace movara::webview2
