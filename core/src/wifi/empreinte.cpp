/*
 * Hashes bytes with SHA-256, writes bytes as lower-case hexadecimal, chains the two into a
 * 64-digit digest text, and compares two strings by reading every byte.
 */
#include "wifi/empreinte.hpp"

#include "crypto/sha256.hpp"

namespace movara::wifi {

std::array<std::uint8_t, 32> sha256(std::string_view octets) {
  std::array<std::uint8_t, 32> resultat{};
  crypto::sha256(reinterpret_cast<const std::uint8_t*>(octets.data()), octets.size(), resultat.data());
  return resultat;
}

std::string hexadecimal(std::string_view octets) {
  static constexpr char chiffres[] = "0123456789abcdef";
  std::string texte;
  texte.reserve(octets.size() * 2);
  for (unsigned char octet : octets) {
    // High half first: the byte 0xa5 gives 'a' then '5'.
    texte += chiffres[octet >> 4];
    texte += chiffres[octet & 0x0f];
  }
  return texte;
}

std::string empreinte_hex(std::string_view octets) {
  const auto condense = sha256(octets);
  // The 32 digest bytes, read as characters, give 64 digits.
  return hexadecimal(std::string_view(reinterpret_cast<const char*>(condense.data()), condense.size()));
}

bool egal_temps_constant(std::string_view a, std::string_view b) {
  // Unequal lengths return at once, so only the length shows in the time taken.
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
