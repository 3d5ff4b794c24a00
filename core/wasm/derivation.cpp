// The interface's WebAssembly module: the core's SHA-256 and PBKDF2 for browsers without WebCrypto
// (a phone loading the interface over plain HTTP). Built without a C library; the page writes its
// inputs into the zone this module hands out, calls, reads the result and wipes the zone.

#include "crypto/sha256.hpp"

extern "C" {

// What the compiler may call for copies and clears of whole arrays.
void* memcpy(void* vers, const void* depuis, size_t taille) {
  auto* v = static_cast<unsigned char*>(vers);
  const auto* d = static_cast<const unsigned char*>(depuis);
  for (size_t i = 0; i < taille; ++i) v[i] = d[i];
  return vers;
}

void* memset(void* zone, int valeur, size_t taille) {
  auto* z = static_cast<unsigned char*>(zone);
  for (size_t i = 0; i < taille; ++i) z[i] = static_cast<unsigned char>(valeur);
  return zone;
}

extern unsigned char __heap_base;

// One working zone of `taille` bytes after the stack and the data, memory grown to hold it;
// 0 when it cannot grow. Each call hands out the same zone: one derivation at a time.
__attribute__((export_name("zone"))) unsigned char* zone(size_t taille) {
  constexpr size_t page = 65536;
  const size_t debut = (reinterpret_cast<size_t>(&__heap_base) + 15) & ~size_t(15);
  if (taille > size_t(-1) - debut - page) return nullptr;
  const size_t pages_requises = (debut + taille + page - 1) / page;
  const size_t pages = __builtin_wasm_memory_size(0);
  if (pages_requises > pages && __builtin_wasm_memory_grow(0, pages_requises - pages) == size_t(-1)) return nullptr;
  return reinterpret_cast<unsigned char*>(debut);
}

// PBKDF2 in steps, over one context kept here (one derivation at a time, as the zone): the page
// runs the iterations in slices, so that the engine's optimised code, ready after the first
// slices, serves the rest of the same derivation.
namespace {
movara::crypto::Pbkdf2 contexte_pbkdf2;
}

__attribute__((export_name("pbkdf2_preparer"))) void pbkdf2_preparer(const uint8_t* mot_de_passe,
                                                                     size_t taille_mot_de_passe) {
  movara::crypto::pbkdf2_preparer(contexte_pbkdf2, mot_de_passe, taille_mot_de_passe);
}

__attribute__((export_name("pbkdf2_debut_bloc"))) void pbkdf2_debut_bloc(const uint8_t* sel, size_t taille_sel,
                                                                         uint32_t numero) {
  movara::crypto::pbkdf2_debut_bloc(contexte_pbkdf2, sel, taille_sel, numero);
}

__attribute__((export_name("pbkdf2_tours"))) void pbkdf2_tours(uint32_t tours) {
  movara::crypto::pbkdf2_tours(contexte_pbkdf2, tours);
}

__attribute__((export_name("pbkdf2_fin_bloc"))) void pbkdf2_fin_bloc(uint8_t* bloc) {
  movara::crypto::pbkdf2_fin_bloc(contexte_pbkdf2, bloc);
}

__attribute__((export_name("pbkdf2_effacer"))) void pbkdf2_effacer() {
  movara::crypto::pbkdf2_effacer(contexte_pbkdf2);
}

__attribute__((export_name("sha256"))) void sha256(const uint8_t* octets, size_t taille, uint8_t* condense) {
  movara::crypto::sha256(octets, taille, condense);
}

}  // extern "C"
