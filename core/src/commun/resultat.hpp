#pragma once

#include <string>
#include <utility>
#include <variant>

namespace movara {

// An error travelling as a value: the French text that the caller shows.
struct Erreur {
  std::string message;
};

// Value or error, without exceptions (C++20 has no std::expected).
template <typename T>
class Resultat {
 public:
  Resultat(T valeur) : m_contenu(std::in_place_index<0>, std::move(valeur)) {}
  Resultat(Erreur erreur) : m_contenu(std::in_place_index<1>, std::move(erreur)) {}

  bool ok() const { return m_contenu.index() == 0; }
  explicit operator bool() const { return ok(); }

  const T& valeur() const& { return std::get<0>(m_contenu); }
  T&& valeur() && { return std::get<0>(std::move(m_contenu)); }
  const std::string& erreur() const { return std::get<1>(m_contenu).message; }

 private:
  std::variant<T, Erreur> m_contenu;
};

struct Rien {};

template <>
class Resultat<void> {
 public:
  Resultat() = default;
  Resultat(Erreur erreur) : m_erreur(std::move(erreur)), m_ok(false) {}

  bool ok() const { return m_ok; }
  explicit operator bool() const { return m_ok; }
  const std::string& erreur() const { return m_erreur.message; }

 private:
  Erreur m_erreur;
  bool m_ok = true;
};

}  // namespace movara
