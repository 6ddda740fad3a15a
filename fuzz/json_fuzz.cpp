// ParseJson on arbitrary bytes: it must return a tree or an "Error: ..." envelope, never crash, hang or blow up.
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/json_reader.h"

namespace {

using Zarvo::BindingProperty;

// Whether two trees hold the same kinds, values, keys and order; walked with a list of pairs, not recursion.
bool SameTree(const BindingProperty& left, const BindingProperty& right) {
    std::vector<std::pair<const BindingProperty*, const BindingProperty*>> pending{{&left, &right}};
    while (!pending.empty()) {
        const auto [a, b] = pending.back();
        pending.pop_back();
        if (a->GetKind() != b->GetKind() || a->Size() != b->Size()) return false;
        switch (a->GetKind()) {
            case BindingProperty::Kind::Bool:
                if (a->GetBool(false) != b->GetBool(false)) return false;
                break;
            case BindingProperty::Kind::Signed:
                if (a->GetSigned(0) != b->GetSigned(0)) return false;
                break;
            case BindingProperty::Kind::Unsigned:
                if (a->GetUnsigned(0) != b->GetUnsigned(0)) return false;
                break;
            case BindingProperty::Kind::Float:
                if (std::bit_cast<uint64_t>(a->GetDouble(0)) != std::bit_cast<uint64_t>(b->GetDouble(0))) return false;
                break;
            case BindingProperty::Kind::String:
                if (a->GetString() != b->GetString()) return false;
                break;
            case BindingProperty::Kind::Collection:
                for (size_t i = 0; i < a->Size(); ++i) pending.emplace_back(&a->At(i), &b->At(i));
                break;
            case BindingProperty::Kind::Structure: {
                auto other = b->Members().begin();
                for (const auto& [key, value] : a->Members()) {
                    if (key.View() != other->first.View()) return false;
                    pending.emplace_back(&value, &other->second);
                    ++other;
                }
                break;
            }
            default: break;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view view(reinterpret_cast<const char*>(data), size);
    Zarvo::BindingResult result = Zarvo::ParseJson(view);
    if (!result.ok && !result.ErrorMessage().starts_with("Error: ")) std::abort();
    // The same bytes NUL-terminated, read where they lie by the other stream, give the same answer and tree.
    Zarvo::BindingResult inPlace = Zarvo::ParseJson(std::string(view));
    if (inPlace.ok != result.ok || inPlace.ErrorMessage() != result.ErrorMessage()) std::abort();
    if (!SameTree(inPlace.value, result.value)) std::abort();
    return 0;
}
