/*
 * Tests the ownership tree behind the model objects. Create links an object to its owner, and a
 * TFContainer owner also lists it. Freeing a container frees its items last-first before itself
 * and removes it from its own owner. Destructors append names to a shared list that SetUp clears,
 * so each test can check the order of destruction.
 */
#include "model/FStorage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvat {
namespace {

// Destructor order across a test; emptied in SetUp.
std::vector<std::string> g_freed;

class Leaf : public TFObject {
public:
    Leaf(TObject* owner, std::string name) : TFObject(owner), name_(std::move(name)) {}
    ~Leaf() override { g_freed.push_back(name_); }

private:
    std::string name_;
};

class Box : public TFContainer {
public:
    Box(TObject* owner, std::string name) : TFContainer(owner), name_(std::move(name)) {}
    ~Box() override { g_freed.push_back(name_); }
    // Stores the count at call time, which the tests use to show the hook runs before the new item
    // is listed.
    void BeforeAdd(TFObject*) override { countSeenByBeforeAdd = GetCount(); }
    // Adds an entry without Create or ownership, allowing duplicates and null.
    void Push(TFObject* o) { Items.push_back(o); }
    int countSeenByBeforeAdd = -1;

private:
    std::string name_;
};

class FStorageTest : public ::testing::Test {
protected:
    void SetUp() override { g_freed.clear(); }
};

TEST_F(FStorageTest, ContainerFreesChildrenLastFirstAndLeavesItsOwner) {
    Box* root = Create<Box>(nullptr, "root");
    Box* box = Create<Box>(root, "box");
    Create<Leaf>(box, "A");
    Create<Leaf>(box, "B");
    Create<Leaf>(box, "C");
    EXPECT_EQ(root->GetCount(), 1);
    EXPECT_EQ(box->GetCount(), 3);
    // The three leaves go last-first, then box itself, and root's count drops to 0.
    Free(box);
    EXPECT_EQ(g_freed, (std::vector<std::string>{"C", "B", "A", "box"}));
    EXPECT_EQ(root->GetCount(), 0);
    Free(root);
}

TEST_F(FStorageTest, FreeingAChildDirectlyRemovesOnlyIt) {
    Box* box = Create<Box>(nullptr, "box");
    Leaf* a = Create<Leaf>(box, "A");
    Leaf* b = Create<Leaf>(box, "B");
    Leaf* c = Create<Leaf>(box, "C");
    Free(b);
    ASSERT_EQ(box->GetCount(), 2);
    EXPECT_EQ(box->GetItem(0), a);
    EXPECT_EQ(box->GetItem(1), c);
    Free(box);
}

TEST_F(FStorageTest, NonContainerOwnerOnlyStoresTheOwner) {
    Leaf* parent = Create<Leaf>(nullptr, "parent");
    Leaf* child = Create<Leaf>(parent, "child");
    EXPECT_EQ(child->GetOwner(), parent);
    Free(child);
    Free(parent);
    EXPECT_EQ(g_freed, (std::vector<std::string>{"child", "parent"}));
}

// Remove takes only the first matching entry, ignores objects not listed and does nothing on an
// empty container.
TEST_F(FStorageTest, RemoveTakesFirstMatchOnlyAndIgnoresStrangers) {
    Box* box = Create<Box>(nullptr, "box");
    Leaf* a = Create<Leaf>(nullptr, "A");
    Leaf* stranger = Create<Leaf>(nullptr, "S");
    box->Push(a);
    box->Push(a);
    box->Remove(stranger);
    EXPECT_EQ(box->GetCount(), 2);
    box->Remove(a);
    EXPECT_EQ(box->GetCount(), 1);
    box->Remove(a);
    Free(box);
    Free(a);
    Free(stranger);
}

TEST_F(FStorageTest, BeforeAddSeesTheOldCountAndClearSkipsNulls) {
    Box* box = Create<Box>(nullptr, "box");
    Create<Leaf>(box, "A");
    EXPECT_EQ(box->countSeenByBeforeAdd, 0);
    Create<Leaf>(box, "B");
    EXPECT_EQ(box->countSeenByBeforeAdd, 1);
    // A null entry must be skipped by Clear, which frees B then A.
    box->Push(nullptr);
    box->Clear();
    EXPECT_EQ(box->GetCount(), 0);
    EXPECT_EQ(g_freed, (std::vector<std::string>{"B", "A"}));
    Free(box);
}

// Leaving the scope frees through the tree: child x first, then its owner.
TEST_F(FStorageTest, OwnedFreesThroughTheTree) {
    {
        Owned<Box> box = CreateOwned<Box>(nullptr, "owned");
        Create<Leaf>(box.get(), "x");
    }
    EXPECT_EQ(g_freed, (std::vector<std::string>{"x", "owned"}));
}

} // namespace
} // namespace zorvat
