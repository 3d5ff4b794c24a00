#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Text helpers of the LAN server: bytes from the network become valid UTF-8 here.
namespace movara::wifi {

// The bytes read as UTF-8, each invalid sequence replaced by U+FFFD.
std::string utf8_repare(std::string_view octets);

// "+" becomes a space, "%" and two hexadecimal digits become that byte, any other "%" stays;
// the result is read as UTF-8 with invalid sequences replaced.
std::string decoder_pourcent(std::string_view texte);

// Without the white space at both ends (ASCII blanks).
std::string_view rogner(std::string_view texte);

std::string majuscules_ascii(std::string_view texte);
std::string minuscules_ascii(std::string_view texte);

// Lower case of valid UTF-8 text: ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic capitals.
std::string minuscules(std::string_view texte);

// The first `nombre` characters (code points) of valid UTF-8 text.
std::string premiers_caracteres(std::string_view texte, std::size_t nombre);

// Milliseconds since 1970 as ISO 8601 UTC text with milliseconds: 2024-05-01T08:30:00.000Z.
std::string iso_utc(std::uint64_t millisecondes);

}  // namespace movara::wifi
