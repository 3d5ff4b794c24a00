#include "crypto/sha256.hpp"

// The 64 rounds unrolled: the message words and the working variables then live in registers
// (locals of the WebAssembly function) rather than in memory, about twice as fast there.
#if defined(__clang__)
#define MOVARA_DEROULER _Pragma("clang loop unroll(full)")
#else
#define MOVARA_DEROULER _Pragma("GCC unroll 64")
#endif

namespace movara::crypto {

namespace {

constexpr uint32_t k_constantes[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr uint32_t etat_initial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                      0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr uint32_t rotation(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// The 64 rounds over the message schedule `w` (its first sixteen words set by the caller).
// Choice and majority are written with one operation fewer than their definitions.
[[gnu::always_inline]] inline void tours_compression(uint32_t etat[8], uint32_t w[64]) {
  MOVARA_DEROULER
  for (int i = 16; i < 64; ++i) {
    const uint32_t s0 = rotation(w[i - 15], 7) ^ rotation(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const uint32_t s1 = rotation(w[i - 2], 17) ^ rotation(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = etat[0], b = etat[1], c = etat[2], d = etat[3];
  uint32_t e = etat[4], f = etat[5], g = etat[6], h = etat[7];
  MOVARA_DEROULER
  for (int i = 0; i < 64; ++i) {
    const uint32_t t1 = h + (rotation(e, 6) ^ rotation(e, 11) ^ rotation(e, 25)) + (g ^ (e & (f ^ g))) +
                        (k_constantes[i] + w[i]);
    const uint32_t t2 = (rotation(a, 2) ^ rotation(a, 13) ^ rotation(a, 22)) + ((a & b) | (c & (a | b)));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  etat[0] += a;
  etat[1] += b;
  etat[2] += c;
  etat[3] += d;
  etat[4] += e;
  etat[5] += f;
  etat[6] += g;
  etat[7] += h;
}

// One compression over sixteen big-endian words. Kept out of line on purpose: in the WebAssembly
// build the engine swaps in optimised code only between calls, so a derivation whose loop had this
// inlined would run its whole first call on the baseline code, several times slower.
[[gnu::noinline]] void compresser(uint32_t etat[8], const uint32_t mots[16]) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i) w[i] = mots[i];
  tours_compression(etat, w);
}

// The compression of PBKDF2's iterations: the second block of an HMAC over a 32-byte digest, whose
// last eight words are always the same padding. Written as constants, the compiler folds them into
// the schedule and the rounds (about a tenth fewer operations).
[[gnu::noinline]] void compresser_condense(uint32_t etat[8], const uint32_t condense[8]) {
  uint32_t w[64];
  for (int i = 0; i < 8; ++i) w[i] = condense[i];
  w[8] = 0x80000000u;
  for (int i = 9; i < 15; ++i) w[i] = 0;
  w[15] = (taille_bloc + taille_condense) * 8;
  tours_compression(etat, w);
}

void compresser_octets(uint32_t etat[8], const uint8_t bloc[taille_bloc]) {
  uint32_t mots[16];
  for (int i = 0; i < 16; ++i) {
    mots[i] = (uint32_t(bloc[4 * i]) << 24) | (uint32_t(bloc[4 * i + 1]) << 16) | (uint32_t(bloc[4 * i + 2]) << 8) |
              uint32_t(bloc[4 * i + 3]);
  }
  compresser(etat, mots);
}

void copier(uint32_t* vers, const uint32_t* depuis, int nombre) {
  for (int i = 0; i < nombre; ++i) vers[i] = depuis[i];
}

void ecrire_mot(uint8_t* sortie, uint32_t mot) {
  sortie[0] = static_cast<uint8_t>(mot >> 24);
  sortie[1] = static_cast<uint8_t>(mot >> 16);
  sortie[2] = static_cast<uint8_t>(mot >> 8);
  sortie[3] = static_cast<uint8_t>(mot);
}

// HMAC key schedule: the states after absorbing key ^ ipad and key ^ opad, computed once.
void etats_hmac(const uint8_t* cle, size_t taille_cle, uint32_t interne[8], uint32_t externe[8]) {
  uint8_t bloc[taille_bloc] = {};
  if (taille_cle > taille_bloc) {
    sha256(cle, taille_cle, bloc);
  } else {
    for (size_t i = 0; i < taille_cle; ++i) bloc[i] = cle[i];
  }
  uint8_t masque[taille_bloc];
  for (size_t i = 0; i < taille_bloc; ++i) masque[i] = bloc[i] ^ 0x36;
  copier(interne, etat_initial, 8);
  compresser_octets(interne, masque);
  for (size_t i = 0; i < taille_bloc; ++i) masque[i] = bloc[i] ^ 0x5c;
  copier(externe, etat_initial, 8);
  compresser_octets(externe, masque);
  effacer(bloc, sizeof bloc);
  effacer(masque, sizeof masque);
}

// Inner hash already fed with the key block, then the message.
void sha256_depuis(Sha256& contexte, const uint32_t etat[8]) {
  copier(contexte.etat, etat, 8);
  contexte.longueur = taille_bloc;
  contexte.rempli = 0;
}

}  // namespace

void effacer(void* zone, size_t taille) {
  volatile uint8_t* octets = static_cast<volatile uint8_t*>(zone);
  for (size_t i = 0; i < taille; ++i) octets[i] = 0;
}

void sha256_debut(Sha256& contexte) {
  copier(contexte.etat, etat_initial, 8);
  contexte.longueur = 0;
  contexte.rempli = 0;
}

void sha256_ajouter(Sha256& contexte, const uint8_t* octets, size_t taille) {
  contexte.longueur += taille;
  size_t position = 0;
  if (contexte.rempli > 0) {
    while (contexte.rempli < taille_bloc && position < taille) contexte.bloc[contexte.rempli++] = octets[position++];
    if (contexte.rempli < taille_bloc) return;
    compresser_octets(contexte.etat, contexte.bloc);
    contexte.rempli = 0;
  }
  for (; taille - position >= taille_bloc; position += taille_bloc) compresser_octets(contexte.etat, octets + position);
  while (position < taille) contexte.bloc[contexte.rempli++] = octets[position++];
}

void sha256_finir(Sha256& contexte, uint8_t condense[taille_condense]) {
  // The 0x80 mark, zeros, then the length in bits (big-endian) at the end of the last block.
  const uint64_t bits = contexte.longueur * 8u;
  contexte.bloc[contexte.rempli++] = 0x80;
  if (contexte.rempli > taille_bloc - 8) {
    while (contexte.rempli < taille_bloc) contexte.bloc[contexte.rempli++] = 0;
    compresser_octets(contexte.etat, contexte.bloc);
    contexte.rempli = 0;
  }
  while (contexte.rempli < taille_bloc - 8) contexte.bloc[contexte.rempli++] = 0;
  for (int i = 0; i < 8; ++i) contexte.bloc[taille_bloc - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
  compresser_octets(contexte.etat, contexte.bloc);
  for (int i = 0; i < 8; ++i) ecrire_mot(condense + 4 * i, contexte.etat[i]);
  effacer(&contexte, sizeof contexte);
}

void sha256(const uint8_t* octets, size_t taille, uint8_t condense[taille_condense]) {
  Sha256 contexte;
  sha256_debut(contexte);
  sha256_ajouter(contexte, octets, taille);
  sha256_finir(contexte, condense);
}

void hmac_sha256(const uint8_t* cle, size_t taille_cle, const uint8_t* message, size_t taille,
                 uint8_t mac[taille_condense]) {
  uint32_t interne[8], externe[8];
  etats_hmac(cle, taille_cle, interne, externe);
  Sha256 contexte;
  sha256_depuis(contexte, interne);
  sha256_ajouter(contexte, message, taille);
  uint8_t condense[taille_condense];
  sha256_finir(contexte, condense);
  sha256_depuis(contexte, externe);
  sha256_ajouter(contexte, condense, taille_condense);
  sha256_finir(contexte, mac);
  effacer(interne, sizeof interne);
  effacer(externe, sizeof externe);
  effacer(condense, sizeof condense);
}

void pbkdf2_preparer(Pbkdf2& contexte, const uint8_t* mot_de_passe, size_t taille_mot_de_passe) {
  etats_hmac(mot_de_passe, taille_mot_de_passe, contexte.interne, contexte.externe);
}

void pbkdf2_debut_bloc(Pbkdf2& contexte, const uint8_t* sel, size_t taille_sel, uint32_t numero) {
  // U1 = HMAC(password, salt || INT(numero)).
  Sha256 sha;
  sha256_depuis(sha, contexte.interne);
  sha256_ajouter(sha, sel, taille_sel);
  const uint8_t compteur[4] = {static_cast<uint8_t>(numero >> 24), static_cast<uint8_t>(numero >> 16),
                               static_cast<uint8_t>(numero >> 8), static_cast<uint8_t>(numero)};
  sha256_ajouter(sha, compteur, 4);
  uint8_t octets[taille_condense];
  sha256_finir(sha, octets);
  uint32_t mots[8];
  for (int i = 0; i < 8; ++i) {
    mots[i] = (uint32_t(octets[4 * i]) << 24) | (uint32_t(octets[4 * i + 1]) << 16) |
              (uint32_t(octets[4 * i + 2]) << 8) | uint32_t(octets[4 * i + 3]);
  }
  copier(contexte.u, contexte.externe, 8);
  compresser_condense(contexte.u, mots);
  copier(contexte.cumul, contexte.u, 8);
  effacer(octets, sizeof octets);
  effacer(mots, sizeof mots);
}

void pbkdf2_tours(Pbkdf2& contexte, uint32_t tours) {
  // U(k+1) = HMAC(password, U(k)): two compressions each, on words, without touching bytes.
  uint32_t etat[8], mots[8], cumul[8];
  copier(etat, contexte.u, 8);
  copier(cumul, contexte.cumul, 8);
  for (uint32_t tour = 0; tour < tours; ++tour) {
    copier(mots, etat, 8);
    copier(etat, contexte.interne, 8);
    compresser_condense(etat, mots);
    copier(mots, etat, 8);
    copier(etat, contexte.externe, 8);
    compresser_condense(etat, mots);
    for (int i = 0; i < 8; ++i) cumul[i] ^= etat[i];
  }
  copier(contexte.u, etat, 8);
  copier(contexte.cumul, cumul, 8);
  effacer(etat, sizeof etat);
  effacer(mots, sizeof mots);
  effacer(cumul, sizeof cumul);
}

void pbkdf2_fin_bloc(const Pbkdf2& contexte, uint8_t bloc[taille_condense]) {
  for (int i = 0; i < 8; ++i) ecrire_mot(bloc + 4 * i, contexte.cumul[i]);
}

void pbkdf2_effacer(Pbkdf2& contexte) { effacer(&contexte, sizeof contexte); }

bool pbkdf2_hmac_sha256(const uint8_t* mot_de_passe, size_t taille_mot_de_passe, const uint8_t* sel, size_t taille_sel,
                        uint32_t iterations, uint8_t* sortie, size_t longueur) {
  if (iterations == 0 || longueur == 0) return false;
  if (static_cast<uint64_t>(longueur) > 0xffffffffull * taille_condense) return false;

  Pbkdf2 contexte;
  pbkdf2_preparer(contexte, mot_de_passe, taille_mot_de_passe);
  uint8_t octets[taille_condense];
  uint32_t numero = 1;
  for (size_t ecrit = 0; ecrit < longueur; ++numero) {
    pbkdf2_debut_bloc(contexte, sel, taille_sel, numero);
    pbkdf2_tours(contexte, iterations - 1);
    pbkdf2_fin_bloc(contexte, octets);
    const size_t part = longueur - ecrit < taille_condense ? longueur - ecrit : taille_condense;
    for (size_t i = 0; i < part; ++i) sortie[ecrit + i] = octets[i];
    ecrit += part;
  }
  pbkdf2_effacer(contexte);
  effacer(octets, sizeof octets);
  return true;
}

}  // namespace movara::crypto
