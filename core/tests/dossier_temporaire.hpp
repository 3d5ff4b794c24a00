#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

#include "plateforme/texte_systeme.hpp"

// A fresh folder under the system's temporary folder, removed with everything in it. With a
// sub-path (UTF-8, e.g. "Users/Élodie"), the folder is that path inside the fresh one.
class DossierTemporaire {
 public:
  explicit DossierTemporaire(std::string_view sous_chemin_utf8 = {}) {
    std::random_device source;
    m_racine = std::filesystem::temp_directory_path() /
               ("movara-test-" + std::to_string(source()) + std::to_string(source()));
    m_chemin = sous_chemin_utf8.empty() ? m_racine
                                        : (m_racine / movara::chemin_utf8(sous_chemin_utf8)).make_preferred();
    std::filesystem::create_directories(m_chemin);
  }
  ~DossierTemporaire() {
    std::error_code ignore;
    std::filesystem::remove_all(m_racine, ignore);
  }
  DossierTemporaire(const DossierTemporaire&) = delete;
  DossierTemporaire& operator=(const DossierTemporaire&) = delete;
  const std::filesystem::path& chemin() const { return m_chemin; }
  // The path as UTF-8 text, as the environment gives it to the program.
  std::string texte() const { return movara::texte_chemin(m_chemin); }

 private:
  std::filesystem::path m_racine;
  std::filesystem::path m_chemin;
};
