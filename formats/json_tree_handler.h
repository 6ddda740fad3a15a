// What both JSON readers share: the handler that builds the tree from RapidJSON's callbacks, and the parse over
// either stream. Each reader instantiates the parse in a translation unit of its own, which keeps the compiler's
// inlining of each as it is when it stands alone.
#pragma once

#include <rapidjson/allocators.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

#include "binding/property.h"
#include "platform/allocation.h"
#include "platform/format.h"

namespace Zarvo::JsonReading {
// Internal to each reader's translation unit, so that the compiler inlines the handler into the reader's loops as
// it would a file's own code.
namespace {

// Arrays and objects may nest this deep; the handler keeps each open one in a fixed array, so deeper input is
// refused.
constexpr size_t kMaxJsonDepth = 512;

// Room for the reader's stack (strings being read, and a few bytes per open array or object) before it needs the
// heap.
constexpr size_t kReaderStackBuffer = 1024;

// Objects opened at the first levels are given room for as many members as the last object closed at the same level
// had: the records of an array mostly share one shape.
constexpr size_t kGuessedLevels = 8;

// The reader's stack takes the heap in pieces of at least this size.
constexpr size_t kReaderHeapChunk = 64 * 1024;

// The heap beneath the reader's stack, once its buffer is full: the runtime's counted allocation. The pool only
// takes pieces from it and gives them back.
class CountedReaderHeap {
public:
    void* Malloc(size_t size) { return size == 0 ? nullptr : Allocate(size); }
    static void Free(void* block) { Release(block); }
};

using StackAllocator = rapidjson::MemoryPoolAllocator<CountedReaderHeap>;
using Reader = rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, StackAllocator>;

// The bytes that end a run of a string's bytes the reader copies as they are: a quote, a backslash, and the control
// bytes, among them the NUL that ends every text.
constexpr std::array<bool, 256> kRunStops = [] {
    std::array<bool, 256> stops{};
    for (size_t byte = 0; byte < 0x20; ++byte) stops[byte] = true;
    stops['"'] = stops['\\'] = true;
    return stops;
}();

// The longest run copied at once: the reader counts a string's length in 32 bits.
constexpr size_t kLongestRun = size_t{1} << 30;

// RapidJSON copies a string's plain bytes one at a time, each through its stream and its stack, unless it is told
// how to copy a run of them from the stream at once: each stream tells it through this. The cursor is left on the
// first byte the reader must look at itself.
template <class StringStack>
RAPIDJSON_FORCEINLINE void CopyPlainRun(const char*& cursor, StringStack& out) {
    const char* end = cursor;
    while (!kRunStops[static_cast<unsigned char>(*end)]) ++end;
    if (end == cursor) return;
    // A longer run is copied in parts: the reader comes back for the rest.
    const auto length = std::min<size_t>(static_cast<size_t>(end - cursor), kLongestRun);
    std::memcpy(out.Push(static_cast<rapidjson::SizeType>(length)), cursor, length);
    cursor += length;
}

// Strings up to this length are looked over a byte at a time for a NUL, longer ones at once.
constexpr rapidjson::SizeType kByteScanLength = 64;

// The reader's strings hold a NUL before their end only when it came from a \\u0000 escape: they end at their first
// NUL or at their length. They were just written to the reader's stack, so a short one is looked over a byte at a
// time: a wide read of bytes still on their way to memory waits for all of them.
std::string_view UpToNul(const char* text, rapidjson::SizeType length) noexcept {
    if (length >= kByteScanLength) {
        const void* nul = std::memchr(text, '\0', length);
        return {text, nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : length};
    }
    rapidjson::SizeType size = 0;
    while (size < length && text[size] != '\0') ++size;
    return {text, size};
}

// Builds the tree from the reader's callbacks. Repeated keys address the same member again, so repeated arrays
// and objects merge and a later scalar replaces an earlier one; null never clears a value.
class JsonPropertyHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, JsonPropertyHandler> {
public:
    // A text without the escape "\\u0000" gives strings without a NUL, which need no looking over.
    JsonPropertyHandler(BindingProperty& root, bool mayEscapeNul) : target_(&root), mayEscapeNul_(mayEscapeNul) {}

    bool Null() {
        NextValue();
        return true;
    }
    bool Bool(bool value) { return Set(&BindingProperty::SetBool, value); }
    bool Int(int value) { return Set(&BindingProperty::SetSigned, value); }
    bool Uint(unsigned value) { return Set(&BindingProperty::SetUnsigned, value); }
    bool Int64(int64_t value) { return Set(&BindingProperty::SetSigned, value); }
    bool Uint64(uint64_t value) { return Set(&BindingProperty::SetUnsigned, value); }
    bool Double(double value) { return Set(&BindingProperty::SetDouble, value); }
    bool String(const char* text, rapidjson::SizeType length, bool) {
        NextValue().SetString(Text(text, length));
        return true;
    }
    bool StartObject() { return Open(&BindingProperty::MakeStructure); }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        target_ = &levels_[depth_ - 1].container->ChildForWrite(Text(text, length));
        return true;
    }
    bool EndObject(rapidjson::SizeType) { return Close(); }
    bool StartArray() { return Open(&BindingProperty::MakeCollection); }
    bool EndArray(rapidjson::SizeType) { return Close(); }

    bool TooDeep() const { return tooDeep_; }

private:
    // An open array or object; an array also counts its elements, which follow any it already had.
    struct Level {
        BindingProperty* container;
        uint32_t nextElement;
        bool array;
    };

    // Inside an array every value is a new element; elsewhere it goes where the last key (or the root) points.
    BindingProperty& NextValue() {
        if (depth_ != 0 && levels_[depth_ - 1].array) {
            Level& level = levels_[depth_ - 1];
            target_ = &level.container->Element(level.nextElement++);
        }
        return *target_;
    }

    std::string_view Text(const char* text, rapidjson::SizeType length) const noexcept {
        return mayEscapeNul_ ? UpToNul(text, length) : std::string_view(text, length);
    }

    template <class Setter, class Value>
    bool Set(Setter setter, Value value) {
        (NextValue().*setter)(value);
        return true;
    }

    bool Open(void (BindingProperty::*make)()) {
        if (depth_ == kMaxJsonDepth) {
            tooDeep_ = true;
            return false;
        }
        (NextValue().*make)();
        bool array = target_->GetKind() == BindingProperty::Kind::Collection;
        if (!array && depth_ < kGuessedLevels && target_->Size() == 0) target_->Reserve(memberGuesses_[depth_]);
        levels_[depth_++] = {target_, static_cast<uint32_t>(array ? target_->Size() : 0), array};
        return true;
    }

    bool Close() {
        const Level& level = levels_[--depth_];
        if (!level.array && depth_ < kGuessedLevels) memberGuesses_[depth_] = level.container->Size();
        return true;
    }

    BindingProperty* target_;
    // The open arrays and objects, innermost last; a fixed array, as their depth is bounded.
    Level levels_[kMaxJsonDepth];
    size_t depth_ = 0;
    bool tooDeep_ = false;
    const bool mayEscapeNul_;
    size_t memberGuesses_[kGuessedLevels] = {};
};

const char* ErrorText(rapidjson::ParseErrorCode code) {
    static const char* const texts[] = {
        "No error.",
        "The document is empty.",
        "The document root must not follow by other values.",
        "Invalid value.",
        "Missing a name for object member.",
        "Missing a colon after a name of object member.",
        "Missing a comma or '}' after an object member.",
        "Missing a comma or ']' after an array element.",
        "Incorrect hex digit after \\u escape in string.",
        "The surrogate pair in string is invalid.",
        "Invalid escape character in string.",
        "Missing a closing quotation mark in string.",
        "Invalid encoding in string.",
        "Number too big to be stored in double.",
        "Miss fraction part in number.",
        "Miss exponent in number.",
        "Terminate parsing due to Handler error.",
        "Unspecific syntax error.",
    };
    auto index = static_cast<size_t>(code);
    return index < std::size(texts) ? texts[index] : "Unknown error.";
}

// Parses a text the stream ends at its first NUL; mayEscapeNul is false when the text holds no "\\u0000".
template <class Stream>
BindingResult ParseStream(Stream& stream, bool mayEscapeNul) {
    BindingResult result;
    JsonPropertyHandler handler(result.value, mayEscapeNul);
    // The reader's stack (strings being read, and the nesting) starts in a buffer here: a small text allocates
    // nothing for it.
    alignas(std::max_align_t) char stackBuffer[kReaderStackBuffer];
    CountedReaderHeap heap;
    StackAllocator stackAllocator(stackBuffer, sizeof stackBuffer, kReaderHeapChunk, &heap);
    Reader reader(&stackAllocator);
    // The iterative parse keeps the nesting on the reader's stack, not the thread's: the core's threads may be small.
    rapidjson::ParseResult parsed = reader.Parse<rapidjson::kParseIterativeFlag>(stream, handler);
    auto offset = static_cast<uint32_t>(parsed.Offset());
    rapidjson::ParseErrorCode code = parsed.Code();
    if (code == rapidjson::kParseErrorDocumentEmpty && stream.Peek() != '\0') {
        // A text that starts with "]", "}", "," or ":" is no empty document but an invalid value there.
        code = rapidjson::kParseErrorValueInvalid;
    }
    if (parsed || code == rapidjson::kParseErrorDocumentEmpty) {
        if (!parsed) result.value.Clear();
        return result;
    }
    // A refused level is reported past its "[" or "{".
    result.SetError(handler.TooDeep()
                        ? FormatString("Error: Arrays and objects nest deeper than %1 levels at offset %2.",
                                       static_cast<uint32_t>(kMaxJsonDepth), offset + 1)
                        : FormatString("Error: %s at offset %u.", ErrorText(code), offset));
    return result;
}

// An escaped backslash before "u0000" is taken for the escape too: it only costs looking the strings over.
bool MayEscapeNul(std::string_view text) noexcept { return text.find("\\u0000") != std::string_view::npos; }

}  // namespace

// Parses a short text, or a whole one, that is NUL-terminated where it lies.
BindingResult ParseInPlace(const char* text, bool mayEscapeNul);

}  // namespace Zarvo::JsonReading
