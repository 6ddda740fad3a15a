// The JSON reader for a text that is NUL-terminated where it lies: RapidJSON reads it without copying it.
#include <rapidjson/reader.h>

#include <cstring>
#include <string>

#include "formats/json_reader.h"
#include "formats/json_tree_handler.h"

// The reader's hook for copying a string's plain bytes a run at a time, given for its string stream.
template <>
template <>
void Zarvo::JsonReading::Reader::ScanCopyUnescapedString(rapidjson::StringStream& stream, StackStream<char>& out) {
    Zarvo::JsonReading::CopyPlainRun(stream.src_, out);
}

namespace Zarvo {

BindingResult JsonReading::ParseInPlace(const char* text, bool mayEscapeNul) {
    rapidjson::StringStream stream(text);
    return ParseStream(stream, mayEscapeNul);
}

// One pass that stops at the NUL, rather than measuring the text first and searching it after.
BindingResult ParseJson(const char* text) {
    return JsonReading::ParseInPlace(text, std::strstr(text, "\\u0000") != nullptr);
}

BindingResult ParseJson(const std::string& text) {
    return JsonReading::ParseInPlace(text.c_str(), JsonReading::MayEscapeNul(text));
}

}  // namespace Zarvo
