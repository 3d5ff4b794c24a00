#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

// A fresh folder under the system's temporary folder, removed with everything in it.
class DossierTemporaire {
 public:
  DossierTemporaire() {
    std::random_device source;
    m_chemin = std::filesystem::temp_directory_path() /
               ("movara-test-" + std::to_string(source()) + std::to_string(source()));
    std::filesystem::create_directories(m_chemin);
  }
  ~DossierTemporaire() {
    std::error_code ignore;
    std::filesystem::remove_all(m_chemin, ignore);
  }
  DossierTemporaire(const DossierTemporaire&) = delete;
  DossierTemporaire& operator=(const DossierTemporaire&) = delete;
  const std::filesystem::path& chemin() const { return m_chemin; }

 private:
  std::filesystem::path m_chemin;
};
