#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace movara::wifi {

// SHA-256 of the bytes.
std::array<std::uint8_t, 32> sha256(std::string_view octets);

// Lower-case hexadecimal of the bytes.
std::string hexadecimal(std::string_view octets);

// SHA-256 as 64 lower-case hexadecimal digits: what the server keeps of a session token.
std::string empreinte_hex(std::string_view octets);

// Equal length and equal bytes; every byte is read whatever the first difference,
// so the time taken tells nothing about where two secrets differ.
bool egal_temps_constant(std::string_view a, std::string_view b);

}  // namespace movara::wifi
