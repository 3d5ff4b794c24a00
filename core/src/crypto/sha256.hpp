#pragma once

// SHA-256, HMAC-SHA-256 and PBKDF2-HMAC-SHA-256 over byte buffers. Freestanding on purpose: the
// native core and the WebAssembly module of the interface (built without a C library) compile this
// same code, so a phone on the LAN derives exactly the digits the main device does.

#include <stddef.h>
#include <stdint.h>

namespace movara::crypto {

inline constexpr size_t taille_condense = 32;
inline constexpr size_t taille_bloc = 64;

// Incremental SHA-256.
struct Sha256 {
  uint32_t etat[8];
  uint8_t bloc[taille_bloc];
  uint64_t longueur;  // bytes absorbed so far
  size_t rempli;      // bytes waiting in `bloc`
};

void sha256_debut(Sha256& contexte);
void sha256_ajouter(Sha256& contexte, const uint8_t* octets, size_t taille);
void sha256_finir(Sha256& contexte, uint8_t condense[taille_condense]);
void sha256(const uint8_t* octets, size_t taille, uint8_t condense[taille_condense]);

void hmac_sha256(const uint8_t* cle, size_t taille_cle, const uint8_t* message, size_t taille,
                 uint8_t mac[taille_condense]);

// PBKDF2 with HMAC-SHA-256: `longueur` bytes into `sortie`. False (and nothing written) when the
// iteration count or the length is 0, or the length exceeds what the block counter allows.
bool pbkdf2_hmac_sha256(const uint8_t* mot_de_passe, size_t taille_mot_de_passe, const uint8_t* sel, size_t taille_sel,
                        uint32_t iterations, uint8_t* sortie, size_t longueur);

// PBKDF2 in steps, for a caller that runs the iterations in slices of its choosing: the
// WebAssembly module, whose engine swaps in optimised code only between calls. For each output
// block: `pbkdf2_debut_bloc` (U1), `pbkdf2_tours` as many times as needed for the remaining
// iterations, then `pbkdf2_fin_bloc`; `pbkdf2_effacer` when done.
struct Pbkdf2 {
  uint32_t interne[8];  // state after key ^ ipad
  uint32_t externe[8];  // state after key ^ opad
  uint32_t u[8];        // the last U, as words
  uint32_t cumul[8];    // U1 ^ U2 ^ ... so far
};

void pbkdf2_preparer(Pbkdf2& contexte, const uint8_t* mot_de_passe, size_t taille_mot_de_passe);
void pbkdf2_debut_bloc(Pbkdf2& contexte, const uint8_t* sel, size_t taille_sel, uint32_t numero);
void pbkdf2_tours(Pbkdf2& contexte, uint32_t tours);
void pbkdf2_fin_bloc(const Pbkdf2& contexte, uint8_t bloc[taille_condense]);
void pbkdf2_effacer(Pbkdf2& contexte);

// Writes zeros the compiler may not drop (secrets leaving the stack).
void effacer(void* zone, size_t taille);

}  // namespace movara::crypto
