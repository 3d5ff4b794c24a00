#pragma once

// Small COM helpers for the WebView2 backend: MinGW has no WRL RuntimeClass or Callback, so
// handlers and the few objects the program hands to WebView2 are written here.
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <utility>

namespace movara::webview2 {

// Reference counting and QueryInterface for an object implementing one or more interfaces.
// The derived class lists its interfaces in `interface_pour`.
template <typename Derive>
class ObjetCom {
 protected:
  ULONG ajouter_reference() { return ++m_references; }
  ULONG retirer_reference() {
    const ULONG reste = --m_references;
    if (reste == 0) delete static_cast<Derive*>(this);
    return reste;
  }
  HRESULT demander_interface(REFIID iid, void** objet) {
    if (objet == nullptr) return E_POINTER;
    *objet = static_cast<Derive*>(this)->interface_pour(iid);
    if (*objet == nullptr) return E_NOINTERFACE;
    ajouter_reference();
    return S_OK;
  }

 private:
  std::atomic<ULONG> m_references{1};
};

template <typename Interface, const IID& iid, typename Methode = decltype(&Interface::Invoke)>
class Rappel;

// One WebView2 handler interface (completed or event handler) whose Invoke calls a function.
// Created with one reference, which the caller hands over (see `rappel`).
template <typename Interface, const IID& iid, typename Classe, typename... Arguments>
class Rappel<Interface, iid, HRESULT (STDMETHODCALLTYPE Classe::*)(Arguments...)> final
    : public Interface,
      public ObjetCom<Rappel<Interface, iid, HRESULT (STDMETHODCALLTYPE Classe::*)(Arguments...)>> {
 public:
  explicit Rappel(std::function<HRESULT(Arguments...)> fonction) : m_fonction(std::move(fonction)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID demande, void** objet) override {
    return this->demander_interface(demande, objet);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return this->ajouter_reference(); }
  ULONG STDMETHODCALLTYPE Release() override { return this->retirer_reference(); }
  HRESULT STDMETHODCALLTYPE Invoke(Arguments... arguments) override {
    // Nothing may throw into WebView2.
    try {
      return m_fonction(arguments...);
    } catch (...) {
      return E_UNEXPECTED;
    }
  }

  void* interface_pour(REFIID demande) {
    if (IsEqualIID(demande, IID_IUnknown) || IsEqualIID(demande, iid)) return static_cast<Interface*>(this);
    return nullptr;
  }

 private:
  std::function<HRESULT(Arguments...)> m_fonction;
};

// A COM pointer that owns one reference.
template <typename T>
class Ref {
 public:
  Ref() = default;
  Ref(const Ref& autre) : m_objet(autre.m_objet) {
    if (m_objet) m_objet->AddRef();
  }
  Ref(Ref&& autre) noexcept : m_objet(std::exchange(autre.m_objet, nullptr)) {}
  Ref& operator=(Ref autre) noexcept {
    std::swap(m_objet, autre.m_objet);
    return *this;
  }
  ~Ref() { vider(); }

  // Takes over a reference already held (a new object, an out parameter).
  static Ref adopter(T* objet) {
    Ref ref;
    ref.m_objet = objet;
    return ref;
  }
  // Adds a reference of its own (a borrowed argument).
  static Ref partager(T* objet) {
    if (objet) objet->AddRef();
    return adopter(objet);
  }

  void vider() {
    if (m_objet) std::exchange(m_objet, nullptr)->Release();
  }
  T* get() const { return m_objet; }
  T* operator->() const { return m_objet; }
  explicit operator bool() const { return m_objet != nullptr; }
  // For out parameters: releases what was held first.
  T** adresse() {
    vider();
    return &m_objet;
  }

  template <typename Autre>
  Ref<Autre> interroger(const IID& iid) const {
    Ref<Autre> autre;
    if (m_objet) m_objet->QueryInterface(iid, reinterpret_cast<void**>(autre.adresse()));
    return autre;
  }

 private:
  T* m_objet = nullptr;
};

// A handler object from a function; the pointer holds the creation reference.
template <typename Interface, const IID& iid, typename Fonction>
Ref<Interface> rappel(Fonction&& fonction) {
  return Ref<Interface>::adopter(new Rappel<Interface, iid>(std::forward<Fonction>(fonction)));
}

// A text WebView2 allocated (CoTaskMemAlloc), freed when it goes.
class TexteCom {
 public:
  TexteCom() = default;
  TexteCom(const TexteCom&) = delete;
  TexteCom& operator=(const TexteCom&) = delete;
  ~TexteCom() { CoTaskMemFree(m_texte); }
  LPWSTR* adresse() { return &m_texte; }
  std::wstring_view vue() const { return m_texte != nullptr ? std::wstring_view(m_texte) : std::wstring_view(); }

 private:
  LPWSTR m_texte = nullptr;
};

// A copy of a text, allocated as WebView2 expects of what it receives (get_ properties).
inline LPWSTR copie_com(std::wstring_view texte) {
  auto* copie = static_cast<wchar_t*>(CoTaskMemAlloc((texte.size() + 1) * sizeof(wchar_t)));
  if (copie == nullptr) return nullptr;
  texte.copy(copie, texte.size());
  copie[texte.size()] = L'\0';
  return copie;
}

}  // namespace movara::webview2
