/*
 * Implements BindingProperty, a tagged node whose kind selects its payload: inline scalars, an
 * interned string record, or a blob, enum pair or collection block from its PropertyContext's
 * pools. Setters make the new payload first, then Clear drops the old one and the kind is set.
 * Collections start on a shared empty block and grow into blocks holding a header and the
 * elements, which are adopted across on each growth. AsBool, AsUnsigned64 and IsDefault read any
 * kind without throwing.
 */
#include "binding/property.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <new>
#include <stdexcept>

#include "binding/property_context.h"

namespace Zarvo {
namespace {

// Indexed by the Kind value, so the order must follow the enum.
constexpr const char* KindNames[] = {"empty",  "bool", "signed", "unsigned",   "float",
                                     "string", "blob", "enum",   "collection", "structure"};

[[noreturn]] void ThrowTooLong() { throw std::length_error("collection larger than 268435455 elements"); }

// Room for this many elements is made on a Collection's first one.
constexpr size_t FirstCollectionCapacity = 2;

size_t CollectionBlockSize(size_t capacity) noexcept {
    // Capacity 2 takes one header plus two nodes in a single pool block.
    return sizeof(PropertyCollection) + capacity * sizeof(BindingProperty);
}

// Every Collection starts as this one, which has no room: it is shared and never written.
PropertyCollection& EmptyCollection() noexcept {
    // Its capacity is 0, so the first element forces GrowCollection, and the capacity checks below
    // never release it.
    static PropertyCollection none;
    return none;
}

// Truncation toward zero; values outside the unsigned range saturate, negative ones wrap as a signed value would.
uint64_t TruncateToUnsigned(double value) noexcept {
    constexpr double TwoTo64 = 18446744073709551616.0;
    constexpr double MinusTwoTo63 = -9223372036854775808.0;
    // NaN gives 0; 3.9 gives 3; 1e20 gives UINT64_MAX; -1.5 truncates to -1 and wraps to
    // UINT64_MAX; -1e19 gives 2^63.
    if (std::isnan(value)) return 0;
    if (value >= TwoTo64) return UINT64_MAX;
    if (value >= 0) return static_cast<uint64_t>(value);
    if (value >= MinusTwoTo63) return static_cast<uint64_t>(static_cast<int64_t>(value));
    return uint64_t{1} << 63;
}

}  // namespace

BindingProperty::BindingProperty() noexcept = default;

const char* BindingProperty::KindName(Kind kind) noexcept {
    auto index = static_cast<size_t>(kind);
    // A value outside the table gives an empty string.
    return index < std::size(KindNames) ? KindNames[index] : "";
}

size_t BindingProperty::Size() const noexcept {
    switch (GetKind()) {
        case Kind::Empty: return 0;
        case Kind::String: return payload_.string->size;
        case Kind::Blob: return payload_.blob->size();
        case Kind::Collection: return payload_.collection->size_;
        case Kind::Structure: return payload_.structure->size_;
        // Scalars and enums count as one.
        default: return 1;
    }
}

void BindingProperty::CreateContext() {
    // A node without a context owns the one it makes, whatever it was built as.
    SetContext(PropertyContext::Create(), true);
}

// New storage is made before the old value is released: the argument may point into it.
void BindingProperty::SetString(std::string_view text) {
    // Empty text takes the shared empty record and makes no context.
    InternedString* record = InternTable::EmptyRecord();
    if (!text.empty()) {
        EnsureContext();
        record = Context()->Strings().ValueRecord(text);
    }
    // If making the record throws, Clear has not run and the old value stays.
    Clear();
    payload_.string = record;
    SetKind(Kind::String);
}

// A null pointer is stored as the empty string.
void BindingProperty::SetString(const char* text) { SetString(text ? std::string_view(text) : std::string_view()); }

void BindingProperty::SetBlob(const uint8_t* data, size_t size) {
    EnsureContext();
    SmallBlockPool& pool = Context()->Blobs();
    PropertyBlob* blob = PoolNew<PropertyBlob>(pool, PoolAllocator<uint8_t>(&pool));
    try {
        // Size 0 still stores an empty blob; if the copy throws, the blob goes back to the pool
        // and the old value stays.
        if (size) blob->assign(data, data + size);
    } catch (...) {
        PoolDelete(pool, blob);
        throw;
    }
    Clear();
    payload_.blob = blob;
    SetKind(Kind::Blob);
}

void BindingProperty::SetEnum(int32_t value, const StaticTypeInfo* type) {
    EnsureContext();
    EnumPair* pair = PoolNew<EnumPair>(Context()->Enums(), EnumPair{value, type});
    Clear();
    payload_.enumeration = pair;
    SetKind(Kind::Enum);
}

void BindingProperty::MakeCollection() {
    // An existing collection keeps its elements; any other kind is cleared first.
    if (GetKind() == Kind::Collection) return;
    Clear();
    EnsureContext();
    payload_.collection = &EmptyCollection();
    SetKind(Kind::Collection);
}

std::span<const uint8_t> BindingProperty::GetBlob() const noexcept {
    if (GetKind() != Kind::Blob) return {};
    return {payload_.blob->data(), payload_.blob->size()};
}

int32_t BindingProperty::EnumValue() const noexcept { return GetKind() == Kind::Enum ? payload_.enumeration->value : 0; }

const StaticTypeInfo* BindingProperty::EnumType() const noexcept {
    return GetKind() == Kind::Enum ? payload_.enumeration->type : nullptr;
}

bool BindingProperty::AsBool() const noexcept {
    switch (GetKind()) {
        case Kind::Bool: return payload_.boolean;
        case Kind::Signed: return payload_.i64 != 0;
        case Kind::Unsigned: return payload_.u64 != 0;
        // NaN compares unequal to 0.0, so it reads as true.
        case Kind::Float: return !(payload_.f64 == 0.0);
        case Kind::String: {
            std::string_view text = payload_.string->Text();
            // Only the exact texts true and 1 count; TRUE or yes read false.
            return text == "true" || text == "1";
        }
        case Kind::Enum: return payload_.enumeration->value != 0;
        case Kind::Blob:
        case Kind::Collection:
        case Kind::Structure: return Size() != 0;
        default: return false;
    }
}

uint64_t BindingProperty::AsUnsigned64(uint64_t fallback) const noexcept {
    switch (GetKind()) {
        case Kind::Bool: return payload_.boolean ? 1 : 0;
        case Kind::Signed: return static_cast<uint64_t>(payload_.i64);
        case Kind::Unsigned: return payload_.u64;
        case Kind::Float: return TruncateToUnsigned(payload_.f64);
        // Base 0 reads 0x10 as 16 and 010 as 8; text with no number gives 0, and -1 wraps to
        // UINT64_MAX.
        case Kind::String: return std::strtoull(payload_.string->CStr(), nullptr, 0);
        // Widened through int64_t so a negative enum wraps like a negative integer.
        case Kind::Enum: return static_cast<uint64_t>(static_cast<int64_t>(payload_.enumeration->value));
        default: return fallback;
    }
}

bool BindingProperty::IsDefault() const noexcept {
    switch (GetKind()) {
        case Kind::Bool: return !payload_.boolean;
        case Kind::Signed: return payload_.i64 == 0;
        case Kind::Unsigned: return payload_.u64 == 0;
        case Kind::Float: return payload_.f64 == 0.0;
        case Kind::Enum: return payload_.enumeration->value == 0;
        // Empty, and strings, blobs, collections and structures of size 0, count as default.
        default: return Size() == 0;
    }
}

BindingProperty& BindingProperty::ElementWithGrowth(size_t index) {
    // Checked before MakeCollection, so an index past the limit leaves the node unchanged.
    if (index >= MaxCollectionSize) ThrowTooLong();
    MakeCollection();
    PropertyCollection* elements = payload_.collection;
    if (index < elements->size_) return elements->data()[index];
    if (index >= elements->capacity_) {
        // Size and capacity 2, index 2: max(3, 2, 4) = 4; index 5 on a new collection: max(6, 2,
        // 0) = 6.
        GrowCollection(std::max({index + 1, FirstCollectionCapacity, std::min(size_t{elements->capacity_} * 2, MaxCollectionSize)}));
    }
    while (payload_.collection->size_ < index) AppendElement();
    return AppendElement();
}

void BindingProperty::Reserve(size_t count) {
    if (count > MaxCollectionSize) ThrowTooLong();
    // A count within the capacity does nothing; other kinds ignore the call and no collection is
    // made.
    if (GetKind() == Kind::Collection && count > payload_.collection->capacity_) GrowCollection(count);
    if (GetKind() == Kind::Structure) ReserveMembers(count);
}

void BindingProperty::GrowCollection(size_t capacity) {
    PropertyCollection& elements = *payload_.collection;
    SmallBlockPool& pool = Context()->Collections();
    auto* grown = new (pool.Allocate(CollectionBlockSize(capacity))) PropertyCollection();
    grown->capacity_ = static_cast<uint32_t>(capacity);
    grown->size_ = elements.size_;
    BindingProperty* to = grown->data();
    // Each element moves into a new node bound to the same context.
    for (BindingProperty& element : elements) (new (to++) BindingProperty(Context()))->AdoptFrom(element);
    // Capacity 0 marks the shared empty block, which is never released.
    if (elements.capacity_) pool.Release(&elements, CollectionBlockSize(elements.capacity_));
    payload_.collection = grown;
}

void BindingProperty::FreeElements(PropertyContext* context) noexcept {
    PropertyCollection& elements = *payload_.collection;
    // Elements are cleared first so their payloads return to their pools before the block does.
    for (BindingProperty& element : elements) element.Clear();
    if (elements.capacity_) context->Collections().Release(&elements, CollectionBlockSize(elements.capacity_));
}

const BindingProperty& BindingProperty::EmptyNode() noexcept {
    // One default-built node shared by every caller.
    static const BindingProperty empty;
    return empty;
}

}  // namespace Zarvo
