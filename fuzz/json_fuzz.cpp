// ParseJson on arbitrary bytes: it must return a tree or an "Error: ..." envelope, never crash, hang or blow up.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "formats/json_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view view(reinterpret_cast<const char*>(data), size);
    Zarvo::BindingResult result = Zarvo::ParseJson(view);
    if (!result.ok && !result.ErrorMessage().starts_with("Error: ")) std::abort();
    // The same bytes NUL-terminated, read where they lie, give the same answer.
    Zarvo::BindingResult inPlace = Zarvo::ParseJson(std::string(view));
    if (inPlace.ok != result.ok || inPlace.ErrorMessage() != result.ErrorMessage()) std::abort();
    return 0;
}
