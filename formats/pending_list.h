// The list of nodes still to visit in a walk over a tree that does not recurse.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <vector>

#include "platform/allocation.h"

namespace Zarvo {

// A last-in first-out list that keeps its first items in place and only the ones past them on the heap: the trees
// of most requests, responses and events are walked without a list of their own on the heap, and a tree of any depth
// or breadth still is.
template <class Item, size_t InPlace = 64>
class PendingList {
    static_assert(std::is_trivially_copyable_v<Item> && std::is_trivially_destructible_v<Item>,
                  "the slots in place are reused without being made or destroyed");

public:
    void Push(const Item& item) {
        if (count_ < InPlace && spilled_.empty()) [[likely]] ::new (&items_[count_++].item) Item(item);
        else Spill(item);
    }
    // Builds the item where it goes. An item built on the stack and copied in would be read back in wider words
    // than its fields were written in, and the processor waits for such a read on every push. The fields come by
    // value: some are read from the core's packed records, whose members no reference may bind to.
    template <class... Fields>
    void Emplace(Fields... fields) {
        if (count_ < InPlace && spilled_.empty()) [[likely]] ::new (&items_[count_++].item) Item{fields...};
        else Spill(Item{fields...});
    }
    bool Pop(Item& item) {
        if (!spilled_.empty()) {
            item = spilled_.back();
            spilled_.pop_back();
            return true;
        }
        if (count_ == 0) return false;
        item = items_[--count_].item;
        return true;
    }

private:
    // A slot is made when an item is pushed into it, not with the list: a walk makes the list for every tree,
    // however few nodes the tree has.
    union Slot {
        Slot() {}
        Item item;
    };

    [[gnu::noinline]] void Spill(const Item& item) { spilled_.push_back(item); }

    Slot items_[InPlace];
    size_t count_ = 0;
    std::vector<Item, RuntimeAllocator<Item>> spilled_;
};

}  // namespace Zarvo
