#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace labels::text {

// Whether a character set (a printer's code page) holds a character.
using CharacterTest = std::function<bool(std::uint32_t code_point)>;

// What stands for a character that a character set lacks, as UTF-8, every
// character of it in the set: the letter with one mark fewer (ǖ → ü), else
// its plain form (Ł → L, ő → o, “ → ", € → EUR), else "?". Invisible
// characters (a soft hyphen, a zero-width space) stand for nothing.
// The table knows no code page; has decides.
std::string NearestForm(std::uint32_t code_point, const CharacterTest& has);

}  // namespace labels::text
