// Reads JSON text into a BindingProperty tree.
#pragma once

#include <string>
#include <string_view>

#include "binding/property.h"

namespace Zarvo {

// The text ends at its first NUL or at the end of the view, whichever comes first. Only whitespace gives an
// ok Empty result; a syntax error gives "Error: <reason> at offset <n>.".
BindingResult ParseJson(std::string_view text);
// The same for a text that is NUL-terminated where it lies (never null), read without copying it piece by piece.
BindingResult ParseJson(const char* text);
BindingResult ParseJson(const std::string& text);

}  // namespace Zarvo
