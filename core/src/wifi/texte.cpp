/*
 * Turns bytes from the network into valid UTF-8 and works on that text. One sequence scanner,
 * longueur_sequence, drives repair, lower-casing and character counting, so all three agree on
 * where a character starts and how many bytes an invalid run spans. Percent decoding first
 * produces raw bytes and repairs them at the end, so escapes that form a broken sequence still
 * come out valid. The other functions trim, change ASCII case at the byte level, and format a UTC
 * timestamp.
 */
#include "wifi/texte.hpp"

#include <cstdio>

namespace movara::wifi {

namespace {

// Appended once for each invalid run that longueur_sequence reports, whatever the run's length.
constexpr std::string_view remplacement = "\xEF\xBF\xBD";

bool continuation(unsigned char octet) { return (octet & 0xC0) == 0x80; }

// Length of the valid sequence starting at `i`, or of the longest invalid prefix to replace (negative).
int longueur_sequence(std::string_view o, std::size_t i) {
  const auto octet = [&](std::size_t k) { return static_cast<unsigned char>(o[k]); };
  const unsigned char tete = octet(i);
  if (tete < 0x80) return 1;
  int attendus;
  // The allowed range of the second byte narrows for four lead bytes: E0 and F0 exclude overlong
  // forms, ED excludes surrogates, and F4 excludes values past U+10FFFF. Each later byte only
  // needs the 10xxxxxx pattern.
  unsigned char min2 = 0x80, max2 = 0xBF;
  if (tete >= 0xC2 && tete <= 0xDF) {
    attendus = 2;
  } else if (tete >= 0xE0 && tete <= 0xEF) {
    attendus = 3;
    if (tete == 0xE0) min2 = 0xA0;
    if (tete == 0xED) max2 = 0x9F;
  } else if (tete >= 0xF0 && tete <= 0xF4) {
    attendus = 4;
    if (tete == 0xF0) min2 = 0x90;
    if (tete == 0xF4) max2 = 0x8F;
  } else {
    // Continuation bytes, C0, C1 and F5 and above can never start a sequence, so that single byte
    // is replaced.
    return -1;
  }
  for (int k = 1; k < attendus; ++k) {
    // A sequence cut off by the end of input turns the k bytes seen so far into one run: an input
    // of only E2 82 gives -2 and a single replacement.
    if (i + k >= o.size()) return -k;
    const unsigned char suite = octet(i + k);
    const bool valide = k == 1 ? (suite >= min2 && suite <= max2) : continuation(suite);
    if (!valide) return -k;
  }
  return attendus;
}

int valeur_hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool blanc(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Expects a code point no larger than U+10FFFF, which minuscule returns for any valid sequence;
// the branch is chosen by how many bits the point needs.
void ajouter_utf8(std::string& sortie, char32_t point) {
  if (point < 0x80) {
    sortie += static_cast<char>(point);
  } else if (point < 0x800) {
    sortie += static_cast<char>(0xC0 | (point >> 6));
    sortie += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    sortie += static_cast<char>(0xE0 | (point >> 12));
    sortie += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    sortie += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    sortie += static_cast<char>(0xF0 | (point >> 18));
    sortie += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    sortie += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    sortie += static_cast<char>(0x80 | (point & 0x3F));
  }
}

// Maps only the listed capital ranges. Latin-1 letters shift by 32 except D7, Latin Extended-A
// alternates capital and small in pairs, Cyrillic 0400–040F shifts by 80 and 0410–042F by 32. For
// example, U+00C9 gives U+00E9; anything else comes back unchanged.
char32_t minuscule(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
  if (c >= 0x100 && c <= 0x137 && c % 2 == 0) return c + 1;
  if (c >= 0x139 && c <= 0x148 && c % 2 == 1) return c + 1;
  if (c >= 0x14A && c <= 0x177 && c % 2 == 0) return c + 1;
  if (c == 0x178) return 0xFF;
  if (c >= 0x179 && c <= 0x17E && c % 2 == 1) return c + 1;
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

}  // namespace

// The loop always advances at least one byte, because longueur_sequence never returns zero.
std::string utf8_repare(std::string_view octets) {
  std::string sortie;
  sortie.reserve(octets.size());
  std::size_t i = 0;
  while (i < octets.size()) {
    const int longueur = longueur_sequence(octets, i);
    if (longueur > 0) {
      sortie.append(octets.substr(i, static_cast<std::size_t>(longueur)));
      i += static_cast<std::size_t>(longueur);
    } else {
      sortie.append(remplacement);
      i += static_cast<std::size_t>(-longueur);
    }
  }
  return sortie;
}

std::string decoder_pourcent(std::string_view texte) {
  std::string octets;
  octets.reserve(texte.size());
  for (std::size_t i = 0; i < texte.size(); ++i) {
    const char c = texte[i];
    // A "%" is decoded only when two hex digits follow it; "%zz" or a "%" too near the end stays
    // literal. "%2B" gives "+", not a space, because only a raw "+" becomes a space.
    if (c == '+') {
      octets += ' ';
    } else if (c == '%' && i + 2 < texte.size() && valeur_hex(texte[i + 1]) >= 0 && valeur_hex(texte[i + 2]) >= 0) {
      octets += static_cast<char>(valeur_hex(texte[i + 1]) * 16 + valeur_hex(texte[i + 2]));
      i += 2;
    } else {
      octets += c;
    }
  }
  // Repair runs over the whole decoded buffer, so escapes that together form one multi-byte
  // character, such as %C3%A9, are joined before they are checked.
  return utf8_repare(octets);
}

// Returns a view into the caller's storage, so the argument must outlive the result; empty or
// all-blank input gives an empty view.
std::string_view rogner(std::string_view texte) {
  while (!texte.empty() && blanc(texte.front())) texte.remove_prefix(1);
  while (!texte.empty() && blanc(texte.back())) texte.remove_suffix(1);
  return texte;
}

std::string majuscules_ascii(std::string_view texte) {
  std::string sortie(texte);
  for (char& c : sortie) {
    // Bytes at 0x80 and above are left alone, so multi-byte UTF-8 characters pass through
    // untouched.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return sortie;
}

std::string minuscules_ascii(std::string_view texte) {
  std::string sortie(texte);
  for (char& c : sortie) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return sortie;
}

std::string minuscules(std::string_view texte) {
  std::string sortie;
  sortie.reserve(texte.size());
  std::size_t i = 0;
  while (i < texte.size()) {
    const int longueur = longueur_sequence(texte, i);
    // Invalid bytes (negative length) are copied one at a time rather than replaced, so the output
    // is only as valid as the input.
    if (longueur <= 1) {
      const char c = texte[i];
      sortie += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
      ++i;
      continue;
    }
    const auto o = [&](int k) { return static_cast<char32_t>(static_cast<unsigned char>(texte[i + k])); };
    char32_t point = 0;
    // Rebuilds the code point from the lead byte's payload bits plus six bits from each
    // continuation byte: C3 89 gives (0x03 << 6) | 0x09 = 0xC9.
    if (longueur == 2) point = ((o(0) & 0x1F) << 6) | (o(1) & 0x3F);
    if (longueur == 3) point = ((o(0) & 0x0F) << 12) | ((o(1) & 0x3F) << 6) | (o(2) & 0x3F);
    if (longueur == 4) point = ((o(0) & 0x07) << 18) | ((o(1) & 0x3F) << 12) | ((o(2) & 0x3F) << 6) | (o(3) & 0x3F);
    ajouter_utf8(sortie, minuscule(point));
    i += static_cast<std::size_t>(longueur);
  }
  return sortie;
}

std::string premiers_caracteres(std::string_view texte, std::size_t nombre) {
  std::size_t i = 0;
  for (std::size_t compte = 0; compte < nombre && i < texte.size(); ++compte) {
    const int longueur = longueur_sequence(texte, i);
    // An invalid run counts as one character and all its bytes are kept, so the cut never splits a
    // sequence. For example, "été" with nombre 2 returns the three bytes of "ét".
    i += static_cast<std::size_t>(longueur > 0 ? longueur : -longueur);
  }
  return std::string(texte.substr(0, i));
}

std::string iso_utc(std::uint64_t millisecondes) {
  // Civil date from days since 1970 (H. Hinnant's algorithm), valid for any date after 1970.
  const std::uint64_t jours = millisecondes / 86'400'000u;
  const std::uint64_t reste = millisecondes % 86'400'000u;
  // Shifts the day count so that 400-year eras start on 1 March; with the year running from March,
  // the leap day falls at its end.
  const std::int64_t z = static_cast<std::int64_t>(jours) + 719468;
  const std::int64_t ere = z / 146097;
  const std::int64_t jour_ere = z - ere * 146097;
  const std::int64_t annee_ere = (jour_ere - jour_ere / 1460 + jour_ere / 36524 - jour_ere / 146096) / 365;
  const std::int64_t jour_annee = jour_ere - (365 * annee_ere + annee_ere / 4 - annee_ere / 100);
  const std::int64_t mp = (5 * jour_annee + 2) / 153;
  const std::int64_t jour = jour_annee - (153 * mp + 2) / 5 + 1;
  // mp counts months from March, so mp values 10 and 11 are January and February of the next civil
  // year, which the next line adds. Worked for 0 ms: z=719468, ere 4, jour_ere 135080, annee_ere
  // 369, jour_annee 306, mp 10, which gives 1970-01-01.
  const std::int64_t mois = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t annee = annee_ere + ere * 400 + (mois <= 2 ? 1 : 0);
  char tampon[128];
  std::snprintf(tampon, sizeof tampon, "%04lld-%02lld-%02lldT%02llu:%02llu:%02llu.%03lluZ",
                static_cast<long long>(annee), static_cast<long long>(mois), static_cast<long long>(jour),
                static_cast<unsigned long long>(reste / 3'600'000u),
                static_cast<unsigned long long>(reste / 60'000u % 60u),
                static_cast<unsigned long long>(reste / 1000u % 60u), static_cast<unsigned long long>(reste % 1000u));
  return tampon;
}

}  // namespace movara::wifi
