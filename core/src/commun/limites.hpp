#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

// Every limit of the native core in one place.
namespace movara::limites {

inline constexpr std::size_t pile_thread_demarrage = 8u * 1024u * 1024u;
inline constexpr int code_sortie_echec_demarrage = 101;

inline constexpr int largeur_fenetre = 1200;
inline constexpr int hauteur_fenetre = 800;
inline constexpr int largeur_min_fenetre = 360;
inline constexpr int hauteur_min_fenetre = 560;

inline constexpr unsigned threads_commandes = 4;

inline constexpr std::uint16_t port_wifi_defaut = 47820;

}  // namespace movara::limites
