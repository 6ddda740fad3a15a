#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "binding/property.h"
#include "binding/property_context.h"

namespace Zarvo {
namespace {

constexpr size_t Depth = 1000000;

// Alternating Collection and Structure levels, a string at the bottom; the call stack could not hold
// one frame per level.
BindingProperty DeepTree() {
    BindingProperty root;
    BindingProperty* node = &root;
    for (size_t level = 0; level < Depth; ++level) {
        node = level % 2 ? &node->ChildForWrite("k") : &node->Element(0);
    }
    node->SetString("bottom");
    return root;
}

size_t DepthOf(const BindingProperty& root, std::string_view* bottom) {
    size_t depth = 0;
    const BindingProperty* node = &root;
    while (node->Size() == 1 && node->GetKind() != BindingProperty::Kind::String) {
        node = node->GetKind() == BindingProperty::Kind::Collection ? &node->At(0) : &node->Members().begin()->second;
        ++depth;
    }
    *bottom = node->GetString();
    return depth;
}

TEST(PropertyDeepTree, CopyClearAndDestroyAMillionLevels) {
    BindingProperty tree = DeepTree();
    {
        BindingProperty copy(tree);
        std::string_view bottom;
        EXPECT_EQ(DepthOf(copy, &bottom), Depth);
        EXPECT_EQ(bottom, "bottom");
        EXPECT_NE(copy.Context(), tree.Context());
    }
    BindingProperty& child = tree.Element(0);
    BindingProperty moved(std::move(child));  // a child: deep copy, then the source is cleared
    std::string_view bottom;
    EXPECT_EQ(DepthOf(moved, &bottom), Depth - 1);
    EXPECT_TRUE(tree.At(0).IsEmpty());

    moved.Clear();
    EXPECT_TRUE(moved.IsEmpty());
    EXPECT_EQ(moved.Context()->Strings().Count(), 0u) << "every key and string released";
}

TEST(PropertyDeepTree, AssignOverADeepTreeWithinItsOwnContext) {
    BindingProperty tree = DeepTree();
    tree = tree.At(0).Child("k").At(0);
    std::string_view bottom;
    EXPECT_EQ(DepthOf(tree, &bottom), Depth - 3);
    tree.SetBool(true);
    EXPECT_EQ(tree.Context()->Strings().Count(), 0u);
}

// Every node has two branches, Structures and Collections mixed on each level: a release goes down and back up
// many times, and must tell each branch's kind on the way back.
TEST(PropertyDeepTree, ReleaseWalksBackUpThroughMixedBranches) {
    BindingProperty root;
    std::vector<BindingProperty*> level{&root};
    for (int depth = 0; depth < 12; ++depth) {
        std::vector<BindingProperty*> next;
        for (size_t i = 0; i < level.size(); ++i) {
            BindingProperty& node = *level[i];
            if ((depth + i) % 2) {
                next.push_back(&node.ChildForWrite("a" + std::to_string(depth)));
                next.push_back(&node.ChildForWrite("b"));
            } else {
                node.MakeCollection();
                node.Reserve(3);  // elements move as a Collection grows
                node.Element(0).SetSigned(depth);  // a leaf before the branches, which the walk steps over
                next.push_back(&node.Element(1));
                next.push_back(&node.Element(2));
            }
        }
        level = std::move(next);
    }
    for (size_t i = 0; i < level.size(); ++i) level[i]->SetString("leaf " + std::to_string(i));
    PropertyContext* context = root.Context();
    ASSERT_GT(context->Strings().Count(), level.size());

    root.Clear();
    EXPECT_TRUE(root.IsEmpty());
    EXPECT_EQ(context->Strings().Count(), 0u) << "every key and string released";
    EXPECT_EQ(root.Context(), context) << "the root still owns its context";
    root.ChildForWrite("again").SetString("kept");
    EXPECT_EQ(root.Child("again").GetString(), "kept");
}

}  // namespace
}  // namespace Zarvo
