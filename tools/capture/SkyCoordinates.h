// The object's position as observers type it, written as the header's OBJCTRA and OBJCTDEC.
#pragma once

#include <string>

namespace capture {

// Right ascension in hours: "5 35 17.3", "05:35:17.3", "5h35m17.3s", "5h35.3m" or decimal
// hours "5.588". Returns "HH MM SS.ss". Throws std::invalid_argument with the reason.
std::string ParseRightAscension(const std::string &text);

// Declination in degrees: "-5 23 28", "-05:23:28", "-5d23m28s", "-5°23'28\"" or decimal
// degrees "-5.391". Returns "+DD MM SS.s". Throws std::invalid_argument with the reason.
std::string ParseDeclination(const std::string &text);

} // namespace capture
