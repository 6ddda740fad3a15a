/*
 * Checks the conversion between BindingProperty trees and PluginValue records in both directions.
 * ToPluginValue fills a zero-initialized PluginValue from a tree and takes an optional
 * BindingRegistry for enum names. FromPluginValue builds a tree back, reports a failure through
 * its error string, and names the value by the text it is given. ClearPluginValue frees what the
 * record owns and leaves it null with a zeroed payload. Every value made by ToPluginValue here is
 * cleared after use, and the allocation counters show that clearing releases everything the
 * conversion took.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "binding/registration.h"
#include "formats/plugin_value.h"
#include "platform/allocation.h"
#include "support/describe.h"

namespace Zarvo {
namespace {

using Testing::Describe;

// Green is 7, not its position, so a number of 7 names it and 3 names no enumerator.
enum class Color : int32_t { Red = 0, Green = 7 };

// Fields of the packed records are read by value (with unary +): gtest would bind misaligned references to them.
std::string_view Text(const PluginValue& value) {
    // Views the span's bytes without copying them; the count, not a NUL, bounds the text.
    return {static_cast<const char*>(value.payload.span.data), value.payload.span.count};
}

TEST(PluginValue, StructureBecomesOwnedEntriesAndClearReleasesAll) {
    BindingProperty tree;
    tree.ChildForWrite("a").SetUnsigned(1);
    tree.ChildForWrite("b").Element(0).SetString("x");
    // The baseline is taken after the tree is built, so only the conversion and the clearing are
    // counted.
    const auto& stats = ProcessAllocationStatistics();
    uint64_t allocationsBefore = stats.allocations, releasesBefore = stats.releases;

    PluginValue value{};
    EXPECT_TRUE(ToPluginValue(value, tree, nullptr));
    // The two members become two entries in the order a, b, and the value owns each key; the
    // one-element list under b becomes an array whose string is an owned copy.
    ASSERT_EQ(+value.kind, uint32_t{PluginValueObject});
    ASSERT_EQ(+value.payload.span.count, 2u);
    auto* entries = static_cast<const PluginValueEntry*>(value.payload.span.data);
    EXPECT_STREQ(entries[0].key, "a");
    EXPECT_EQ(+entries[0].ownsKey, 1);
    EXPECT_EQ(+entries[0].value.kind, uint32_t{PluginValueUnsigned});
    EXPECT_EQ(+entries[0].value.payload.u64, 1u);
    EXPECT_STREQ(entries[1].key, "b");
    ASSERT_EQ(+entries[1].value.kind, uint32_t{PluginValueArray});
    auto* elements = static_cast<const PluginValue*>(entries[1].value.payload.span.data);
    EXPECT_EQ(+elements[0].kind, uint32_t{PluginValueOwnedString});
    EXPECT_EQ(Text(elements[0]), "x");

    ClearPluginValue(value);
    EXPECT_EQ(+value.kind, uint32_t{PluginValueNull});
    EXPECT_EQ(+value.payload.u64, 0u);
    // Two keys, the string, the element array and the entry array.
    EXPECT_EQ(stats.allocations - allocationsBefore, 5u);
    // Equal counts mean that clearing released every block the conversion allocated.
    EXPECT_EQ(stats.releases - releasesBefore, 5u);
}

// Found by fuzzing: clearing wrote only the first byte of the payload, leaving the rest of a number behind.
TEST(PluginValue, ClearZeroesTheWholePayload) {
    PluginValue value{PluginValueSigned, {}};
    // A value of -1 sets all 64 bits of the payload, so a u64 of 0 after clearing shows that every
    // byte was zeroed.
    value.payload.i64 = -1;
    ClearPluginValue(value);
    EXPECT_EQ(+value.kind, uint32_t{PluginValueNull});
    EXPECT_EQ(+value.payload.u64, 0u);
}

TEST(PluginValue, ScalarsAndBlobsTravelByKind) {
    struct Case {
        BindingProperty property;
        uint32_t kind;
    };
    // A default property is null; raw holds a 0 byte and a 0xFF byte, and the blob must come back
    // with both.
    BindingProperty flag, negative, ratio, bytes, empty;
    flag.SetBool(true);
    negative.SetSigned(-5);
    ratio.SetDouble(0.5);
    const uint8_t raw[] = {0, 0xFF};
    bytes.SetBlob(raw, 2);
    // Each property goes out by its kind, comes back described as it went, and then its value is
    // cleared.
    for (const auto& [property, kind] : {Case{empty, PluginValueNull}, Case{flag, PluginValueBool},
                                        Case{negative, PluginValueSigned}, Case{ratio, PluginValueFloat},
                                        Case{bytes, PluginValueOwnedBytes}}) {
        PluginValue value{};
        ToPluginValue(value, property, nullptr);
        EXPECT_EQ(+value.kind, kind);
        BindingProperty back;
        std::string error;
        // "x" is the name an error message would use for this value.
        EXPECT_TRUE(FromPluginValue(error, back, value, "x"));
        EXPECT_EQ(Describe(back), Describe(property));
        ClearPluginValue(value);
    }
}

// The result depends on both the number and the registry. 7 with a registry that names Color's
// enumerators travels as the owned string "Green". 3, which no enumerator has, and 7 with no
// registry both travel as signed numbers.
TEST(PluginValue, EnumTravelsAsItsEnumeratorNameWhenTheRegistryNamesIt) {
    BindingRegistry registry;
    registry.Enum<Color>("Color").Value("Red", Color::Red).Value("Green", Color::Green);
    struct Case {
        int32_t number;
        const BindingRegistry* registry;
        uint32_t kind;
        std::string_view name;
    };
    for (const auto& c : {Case{7, &registry, PluginValueOwnedString, "Green"}, Case{3, &registry, PluginValueSigned, ""},
                          Case{7, nullptr, PluginValueSigned, ""}}) {
        BindingProperty property;
        // The type's hash code ties the property to Color, the type the registry registered.
        property.SetEnum(c.number, &StaticType::HashCode<Color>());
        PluginValue value{};
        ToPluginValue(value, property, c.registry);
        EXPECT_EQ(+value.kind, c.kind) << c.number;
        if (c.kind == PluginValueOwnedString) EXPECT_EQ(Text(value), c.name);
        else EXPECT_EQ(+value.payload.i64, c.number);
        ClearPluginValue(value);
    }
}

// A text from the core ends at its first NUL or at its length word, whichever comes first; a length word of 0
// leaves the NUL alone to end it. Each text lies in a heap block of exactly its bytes, so a read past the block
// is an error under the address sanitizer.
TEST(PluginValue, CoreTextEndsAtItsNulOrItsLengthWord) {
    using namespace std::literals;
    // Tracing "ab\0cd" with length 5: the NUL at index 2 comes first, giving "ab". "abcdef" with
    // length 3 stops at the length. With lengths 0 and 0xFFFFFFFF, the NUL at index 3 ends "abc".
    const struct {
        std::string_view bytes;
        uint32_t length;
        const char* expected;
    } cases[] = {
        {"ab\0"sv, 5, "\"ab\""},
        {"abc"sv, 3, "\"abc\""},
        {"abcdef"sv, 3, "\"abc\""},
        {"ab\0cd"sv, 5, "\"ab\""},
        {"abc\0"sv, 0, "\"abc\""},
        {"abc\0"sv, 0xFFFFFFFF, "\"abc\""},
        {"\0"sv, 1, "\"\""},
    };
    // Borrowed and owned strings are read by the same rules.
    for (uint32_t kind : {PluginValueBorrowedString, PluginValueOwnedString}) {
        for (const auto& c : cases) {
            auto block = std::make_unique<char[]>(c.bytes.size());
            c.bytes.copy(block.get(), c.bytes.size());
            PluginValue value{kind, {}};
            value.payload.span = {block.get(), c.length};
            BindingProperty property;
            std::string error;
            EXPECT_TRUE(FromPluginValue(error, property, value, "<result>"));
            EXPECT_EQ(Describe(property), c.expected) << c.bytes << " with length " << c.length;
        }
    }
    // A null data pointer with a nonzero length reads as the empty string, not as a failure.
    PluginValue missing{PluginValueBorrowedString, {}};
    missing.payload.span = {nullptr, 5};
    BindingProperty property;
    std::string error;
    EXPECT_TRUE(FromPluginValue(error, property, missing, "<result>"));
    EXPECT_EQ(Describe(property), "\"\"");
}

TEST(PluginValue, UnknownKindFailsAndKeepsWhatCameBefore) {
    // The first element is a signed 4; the second element's kind, 12, is one that FromPluginValue
    // refuses.
    PluginValue elements[2] = {{PluginValueSigned, {}}, {12, {}}};
    elements[0].payload.i64 = 4;
    PluginValue array{PluginValueArray, {}};
    array.payload.span = {elements, 2};
    BindingProperty property;
    std::string error;
    // The failure is reported for the whole value, yet the tree keeps the first element converted
    // and a null in place of the refused one.
    EXPECT_FALSE(FromPluginValue(error, property, array, "<result>"));
    EXPECT_EQ(error, "Couldn't assign value to '<result>' of type object because the input is of an incompatible type ''.");
    EXPECT_EQ(Describe(property), "[i4,~]");
}

TEST(PluginValue, RepeatedKeyAddressesTheSameMember) {
    // The bool entry's payload is zero-initialized, so it reads false; the second k holds 2.
    PluginValueEntry entries[3] = {{"k", {PluginValueSigned, {}}, 0}, {"j", {PluginValueBool, {}}, 0},
                                   {"k", {PluginValueSigned, {}}, 0}};
    entries[0].value.payload.i64 = 1;
    entries[2].value.payload.i64 = 2;
    PluginValue object{PluginValueObject, {}};
    object.payload.span = {entries, 3};
    BindingProperty property;
    std::string error;
    // The second k replaces the first, and the members come out sorted as j, k.
    EXPECT_TRUE(FromPluginValue(error, property, object, "<result>"));
    EXPECT_EQ(Describe(property), "{j:false,k:i2}");
}

// Wider than the walk keeps in place: the members and elements past it are read from the list's heap part.
TEST(PluginValue, WideTreesConvertWithEveryMemberAndElement) {
    BindingProperty tree;
    // There are 150 members of 70 elements each, and every element holds member * 100 + element,
    // so the last is 149 * 100 + 69 = 14969.
    for (int member = 0; member < 150; ++member) {
        BindingProperty& list = tree.ChildForWrite("k" + std::to_string(member));
        for (int element = 0; element < 70; ++element) list.Element(element).SetSigned(member * 100 + element);
    }
    PluginValue value{};
    ToPluginValue(value, tree, nullptr);
    BindingProperty back;
    std::string error;
    EXPECT_TRUE(FromPluginValue(error, back, value, "<result>"));
    // back is compared after the value is cleared, so it must hold nothing that the clearing
    // frees.
    ClearPluginValue(value);
    EXPECT_EQ(Describe(back), Describe(tree));
    EXPECT_EQ(back.Child("k149").At(69).GetSigned(-1), 14969);
}

TEST(PluginValue, DeepTreesConvertAndClearWithoutRecursion) {
    BindingProperty tree;
    BindingProperty* node = &tree;
    // Each step nests a new one-element array, 200000 levels deep, with the string at the bottom.
    for (int depth = 0; depth < 200000; ++depth) node = &node->Element(0);
    node->SetString("leaf");
    PluginValue value{};
    ToPluginValue(value, tree, nullptr);
    BindingProperty back;
    std::string error;
    EXPECT_TRUE(FromPluginValue(error, back, value, "<result>"));
    ClearPluginValue(value);
    const BindingProperty* leaf = &back;
    while (leaf->GetKind() == BindingProperty::Kind::Collection) leaf = &leaf->At(0);
    EXPECT_EQ(leaf->GetString(), "leaf");
}

}  // namespace
}  // namespace Zarvo
