#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Text at the system boundary. Inside the program every text is UTF-8; Windows speaks UTF-16
// and would read a narrow path in the ANSI code page, so paths are built from UTF-8 explicitly.
namespace movara {

// A path from UTF-8 text (never through the system's narrow code page).
std::filesystem::path chemin_utf8(std::string_view texte);
// A path as UTF-8 text (characters outside the ANSI code page kept).
std::string texte_chemin(const std::filesystem::path& chemin);

#ifdef _WIN32
// UTF-8 to UTF-16 and back; an invalid sequence becomes U+FFFD.
std::wstring large_depuis_utf8(std::string_view texte);
std::string utf8_depuis_large(std::wstring_view texte);
// The system's text for an error code (GetLastError, WSAGetLastError), in UTF-8, without the
// final full stop and line break.
std::string message_systeme(unsigned long code);
#endif

}  // namespace movara
