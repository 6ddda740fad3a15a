// The JSON reader for a text that is NUL-terminated where it lies: RapidJSON reads it without copying it.
#include <rapidjson/reader.h>

#include <string>

#include "formats/json_reader.h"
#include "formats/json_tree_handler.h"

namespace Zarvo {

BindingResult JsonReading::ParseInPlace(const char* text, bool mayEscapeNul) {
    rapidjson::StringStream stream(text);
    return ParseStream(stream, mayEscapeNul);
}

BindingResult ParseJson(const char* text) { return JsonReading::ParseInPlace(text, JsonReading::MayEscapeNul(text)); }

BindingResult ParseJson(const std::string& text) {
    return JsonReading::ParseInPlace(text.c_str(), JsonReading::MayEscapeNul(text));
}

}  // namespace Zarvo
