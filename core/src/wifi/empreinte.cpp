#include "wifi/empreinte.hpp"

#include <cstring>

namespace movara::wifi {

namespace {

constexpr std::uint32_t k_constantes[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::uint32_t rotation(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void compresser(std::uint32_t etat[8], const std::uint8_t bloc[64]) {
  std::uint32_t w[64];
  for (int i = 0; i < 16; ++i) {
    w[i] = (std::uint32_t(bloc[4 * i]) << 24) | (std::uint32_t(bloc[4 * i + 1]) << 16) |
           (std::uint32_t(bloc[4 * i + 2]) << 8) | std::uint32_t(bloc[4 * i + 3]);
  }
  for (int i = 16; i < 64; ++i) {
    const std::uint32_t s0 = rotation(w[i - 15], 7) ^ rotation(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 = rotation(w[i - 2], 17) ^ rotation(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::uint32_t a = etat[0], b = etat[1], c = etat[2], d = etat[3];
  std::uint32_t e = etat[4], f = etat[5], g = etat[6], h = etat[7];
  for (int i = 0; i < 64; ++i) {
    const std::uint32_t t1 = h + (rotation(e, 6) ^ rotation(e, 11) ^ rotation(e, 25)) + ((e & f) ^ (~e & g)) +
                             k_constantes[i] + w[i];
    const std::uint32_t t2 = (rotation(a, 2) ^ rotation(a, 13) ^ rotation(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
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

}  // namespace

std::array<std::uint8_t, 32> sha256(std::string_view octets) {
  std::uint32_t etat[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                           0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  const auto* donnees = reinterpret_cast<const std::uint8_t*>(octets.data());
  const std::size_t taille = octets.size();
  std::size_t position = 0;
  for (; position + 64 <= taille; position += 64) compresser(etat, donnees + position);

  // Last blocks: the rest, the 0x80 mark, zeros, then the length in bits (big-endian).
  std::uint8_t fin[128] = {};
  const std::size_t reste = taille - position;
  if (reste > 0) std::memcpy(fin, donnees + position, reste);
  fin[reste] = 0x80;
  const std::size_t longueur_fin = reste < 56 ? 64 : 128;
  const std::uint64_t bits = static_cast<std::uint64_t>(taille) * 8u;
  for (int i = 0; i < 8; ++i) fin[longueur_fin - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
  compresser(etat, fin);
  if (longueur_fin == 128) compresser(etat, fin + 64);

  std::array<std::uint8_t, 32> resultat{};
  for (int i = 0; i < 8; ++i) {
    resultat[4 * i] = static_cast<std::uint8_t>(etat[i] >> 24);
    resultat[4 * i + 1] = static_cast<std::uint8_t>(etat[i] >> 16);
    resultat[4 * i + 2] = static_cast<std::uint8_t>(etat[i] >> 8);
    resultat[4 * i + 3] = static_cast<std::uint8_t>(etat[i]);
  }
  return resultat;
}

std::string hexadecimal(std::string_view octets) {
  static constexpr char chiffres[] = "0123456789abcdef";
  std::string texte;
  texte.reserve(octets.size() * 2);
  for (unsigned char octet : octets) {
    texte += chiffres[octet >> 4];
    texte += chiffres[octet & 0x0f];
  }
  return texte;
}

std::string empreinte_hex(std::string_view octets) {
  const auto condense = sha256(octets);
  return hexadecimal(std::string_view(reinterpret_cast<const char*>(condense.data()), condense.size()));
}

bool egal_temps_constant(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  // Keeps the compiler from ending the loop at the first difference.
  volatile unsigned char resultat = difference;
  return resultat == 0;
}

}  // namespace movara::wifi
