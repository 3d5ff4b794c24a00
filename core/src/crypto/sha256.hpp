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

// Writes zeros the compiler may not drop (secrets leaving the stack).
void effacer(void* zone, size_t taille);

}  // namespace movara::crypto
