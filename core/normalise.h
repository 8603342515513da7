// One normalisation for every comparison of keys, section names, post-office
// and group names and addresses, the conversions between the OEM (850) and
// ANSI (1252) code pages, and the transliterations of national letters.
// Every routine works on bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qor::core {

// Removes every byte 0..32, folds the 30 code-page-850 letter pairs onto one
// code and upper-cases a-z. The second form cuts the result to capacity.
void NormaliseKey(std::string& text);
void NormaliseKey(std::string& text, std::size_t capacity);
// The normalised copy of a text.
std::string NormalisedKey(std::string_view text);
// ANSI name: to OEM, NormaliseKey, back to ANSI.
void NormaliseName(std::string& text);
// NormaliseKey without the upper-casing of a-z.
void NormaliseKeepCase(std::string& text);
// Lower-cases A-Z and maps Ä, Å, Ö (850) to ä, å, ö.
void LowerNational(std::string& text);
void AnsiToOemText(std::string& text);
void OemToAnsiText(std::string& text);

// Code-page-850 letters to ASCII: digraphs (ü -> ue, ß -> ss), one base letter
// (ß -> B; Ç, ç, ÿ -> _), base letters with Ç, ç, ÿ kept as C, c, y, and
// four-character codes (#uu#). Unlisted bytes of 128 or more become "_".
void TransliterateDigraphs(std::string& text);
void TransliterateDigraphs(std::string& text, std::size_t capacity);
void AsciiBaseLetters(std::string& text);
void TransliterateBase(std::string& text);
void TransliterateCodes(std::string& text, std::size_t capacity);
// ANSI text to an ASCII name: to OEM, digraphs or base letters, back to ANSI.
void MakeAsciiName(std::string& text, bool digraphs);

// Cuts an address before its first character that may not stand in one.
void CutAtInvalidAddressChar(std::string& address, std::size_t capacity);

}  // namespace qor::core
