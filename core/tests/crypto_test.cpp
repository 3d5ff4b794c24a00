/*
 * Checks the SHA-256, HMAC-SHA-256 and PBKDF2-HMAC-SHA-256 functions against fixed expected
 * digests and against each other. Every output goes through wifi::hexadecimal and is compared as
 * text, so a failure prints both strings. The PBKDF2 tests also require that zero iterations or a
 * zero output length is refused without writing to the output. The SHA-256 test requires the
 * begin, add, finish sequence to give the same digest as the one-shot function for every split of
 * the input.
 */
#include "crypto/sha256.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "wifi/empreinte.hpp"

using namespace movara;

namespace {

// The expected strings are lowercase with two digits per byte, so every comparison depends on
// hexadecimal producing that form.
std::string hex(const std::vector<std::uint8_t>& octets) {
  return wifi::hexadecimal(std::string_view(reinterpret_cast<const char*>(octets.data()), octets.size()));
}

// The pointer lives only as long as the string; with a temporary such as u8("pin") the string
// lasts to the end of the full call, which is enough here.
const std::uint8_t* u8(const std::string& texte) { return reinterpret_cast<const std::uint8_t*>(texte.data()); }

// A refused call fails the test through EXPECT_TRUE but still returns the hex of the zero-filled
// buffer, so the comparison that follows fails as well.
std::string pbkdf2(const std::string& mot_de_passe, const std::string& sel, std::uint32_t iterations,
                   std::size_t longueur) {
  std::vector<std::uint8_t> sortie(longueur);
  EXPECT_TRUE(crypto::pbkdf2_hmac_sha256(u8(mot_de_passe), mot_de_passe.size(), u8(sel), sel.size(), iterations,
                                         sortie.data(), longueur));
  return hex(sortie);
}

}  // namespace

// Published PBKDF2-HMAC-SHA-256 vectors, including outputs over several blocks, a partial last
// block and bytes 0 inside the password and the salt.
TEST(Pbkdf2, VecteursPublies) {
  // std::string fields keep the NUL bytes of "pass\0word" and "sa\0lt"; a const char* would stop
  // at the first NUL.
  struct Cas {
    std::string mot_de_passe, sel;
    std::uint32_t iterations;
    std::size_t longueur;
    const char* attendu;
  };
  // Lengths 40 and 64 need a second 32-byte block, 40 ends in an 8-byte partial block, and 16 cuts
  // the first block short.
  const Cas cas[] = {
      {"password", "salt", 1, 32, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
      {"password", "salt", 2, 32, "ae47278a53b4057655595c429dcdabb20d3bd8ece4dcaa1d80193424c1e15c69"},
      {"password", "salt", 4096, 32, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 40,
       "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9"},
      {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, 16, "89b69d0516f829893c696226650a8687"},
      {"passwd", "salt", 1, 64,
       "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
       "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
      {"Password", "NaCl", 80000, 64,
       "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
       "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(pbkdf2(c.mot_de_passe, c.sel, c.iterations, c.longueur), c.attendu)
        << c.mot_de_passe << " / " << c.iterations;
  }
}

TEST(Pbkdf2, RefuseZeroIterationOuLongueurNulle) {
  // Only the first byte is 0x55 and the rest are 0; the check after both calls shows that a
  // refusal leaves the output untouched.
  std::uint8_t sortie[32] = {0x55};
  EXPECT_FALSE(crypto::pbkdf2_hmac_sha256(u8("pin"), 3, u8("sel"), 3, 0, sortie, 32));
  EXPECT_FALSE(crypto::pbkdf2_hmac_sha256(u8("pin"), 3, u8("sel"), 3, 1, sortie, 0));
  EXPECT_EQ(sortie[0], 0x55);
}

// RFC 4231 cases 1, 2 and 6 (a key longer than a block is hashed first).
TEST(Hmac, VecteursPublies) {
  const auto mac = [](const std::string& cle, const std::string& message) {
    std::vector<std::uint8_t> sortie(32);
    crypto::hmac_sha256(u8(cle), cle.size(), u8(message), message.size(), sortie.data());
    return hex(sortie);
  };
  EXPECT_EQ(mac(std::string(20, '\x0b'), "Hi There"),
            "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
  EXPECT_EQ(mac("Jefe", "what do ya want for nothing?"),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  // 131 bytes is more than the 64-byte block, so this case covers the path where the key is hashed
  // first.
  EXPECT_EQ(mac(std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First"),
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

// Fed in pieces of every size across the block and padding boundaries, the incremental hash gives
// the one-shot digest.
TEST(Sha256, MorceauxEgalUneFois) {
  std::string texte;
  // The values go past 255 and are reduced modulo 256 when converted to char: for i = 40, 283
  // becomes 27.
  for (int i = 0; i < 300; ++i) texte += static_cast<char>(i * 7 + 3);
  // 55 bytes is the most that fits one block with its padding (55 + 1 + 8 = 64), and 56 spills
  // into a second block; 119 and 120 test the same edge one block later. 0 tests the empty
  // message.
  for (std::size_t taille : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 300u}) {
    std::vector<std::uint8_t> un(32), morceaux(32);
    crypto::sha256(u8(texte), taille, un.data());
    for (std::size_t pas : {1u, 3u, 63u, 64u, 100u}) {
      crypto::Sha256 contexte;
      crypto::sha256_debut(contexte);
      // With 0 bytes the loop never runs, so finishing must give the empty-message digest on its
      // own. Otherwise the last piece is cut to what is left: size 65 by 64 gives pieces of 64 and
      // 1.
      for (std::size_t p = 0; p < taille; p += pas)
        crypto::sha256_ajouter(contexte, u8(texte) + p, std::min(pas, taille - p));
      crypto::sha256_finir(contexte, morceaux.data());
      EXPECT_EQ(hex(morceaux), hex(un)) << taille << " by " << pas;
    }
  }
}
