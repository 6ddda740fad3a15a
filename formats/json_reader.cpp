// The JSON reader for a view, which need not be NUL-terminated: the text is read a piece at a time.
#include "formats/json_reader.h"

#include <rapidjson/reader.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "formats/json_tree_handler.h"

namespace Zarvo {
namespace {

using namespace JsonReading;

// Texts are copied piece by piece into a buffer of this size on the stack, never whole.
constexpr size_t kPieceSize = 1024;

// RapidJSON reads fastest from a NUL-terminated text: the view is copied into a buffer one piece at a time, each
// piece followed by a NUL, and a NUL read at a piece's end brings in the next piece. A NUL inside the view, or its
// end, ends the text alike.
class PieceStream {
public:
    using Ch = char;

    explicit PieceStream(std::string_view text) noexcept : next_(text.data()), end_(text.data() + text.size()) {
        Fill();
    }
    PieceStream(const PieceStream&) = delete;
    PieceStream& operator=(const PieceStream&) = delete;

    Ch Peek() noexcept {
        const Ch c = *current_;
        if (c == '\0') [[unlikely]] return PeekAfterPiece();
        return c;
    }
    Ch Take() noexcept {
        const Ch c = Peek();
        if (c != '\0') ++current_;
        return c;
    }
    size_t Tell() const noexcept { return before_ + static_cast<size_t>(current_ - piece_); }
    // Steps over spaces, tabs and line ends, across pieces.
    void SkipWhitespace() noexcept {
        for (;;) {
            const Ch c = *current_;
            if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
                ++current_;
            } else if (c != '\0' || PeekAfterPiece() == '\0') {
                return;
            }  // otherwise the NUL ended a piece and the next one is in: its first byte is looked at next
        }
    }
    // Copies the plain bytes of a string from here to the piece's end at most.
    template <class StringStack>
    void CopyPlainRun(StringStack& out) {
        JsonReading::CopyPlainRun(current_, out);
    }

    // The reader never writes to its input stream.
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    size_t PutEnd(Ch*) { return 0; }

private:
    void Fill() noexcept {
        const size_t size = std::min<size_t>(kPieceSize, static_cast<size_t>(end_ - next_));
        std::memcpy(piece_, next_, size);
        piece_[size] = '\0';
        next_ += size;
        pieceEnd_ = piece_ + size;
        current_ = piece_;
    }

    // The NUL after a piece with more text to come stands for the next piece's first byte.
    Ch PeekAfterPiece() noexcept {
        if (current_ != pieceEnd_ || next_ == end_) return '\0';
        before_ += static_cast<size_t>(pieceEnd_ - piece_);
        Fill();
        return *current_;
    }

    const char* next_;
    const char* end_;
    const char* current_ = nullptr;
    const char* pieceEnd_ = nullptr;
    size_t before_ = 0;  // the bytes of the pieces before this one
    char piece_[kPieceSize + 1];
};

// RapidJSON finds this through the stream's type instead of its own loop, which it does not inline for this stream.
void SkipWhitespace(PieceStream& stream) noexcept { stream.SkipWhitespace(); }

}  // namespace
}  // namespace Zarvo

// The reader's hook for copying a string's plain bytes a run at a time, given for this stream.
template <>
template <>
void Zarvo::JsonReading::Reader::ScanCopyUnescapedString(Zarvo::PieceStream& stream, StackStream<char>& out) {
    stream.CopyPlainRun(out);
}

namespace Zarvo {

BindingResult ParseJson(std::string_view text) {
    if (text.size() > kPieceSize) {
        PieceStream stream(text);
        return ParseStream(stream, MayEscapeNul(text));
    }
    // A short text is one piece: it is read where it lies, as a NUL-terminated text is.
    char copy[kPieceSize + 1];
    if (!text.empty()) std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return ParseInPlace(copy, MayEscapeNul(text));
}

}  // namespace Zarvo
