/*
 * Checks that copies of a CopyOnWrite share one value until edit() is called on one of them, which
 * then gets its own value and leaves the other unchanged.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Platform/Concurrency/CopyOnWrite.h"

namespace pelmox {
namespace {

TEST(CopyOnWriteTest, CopiesShareUntilOneIsEdited) {
    CopyOnWrite<std::vector<int>> original(std::vector<int>{1, 2});
    auto copy = original;
    EXPECT_TRUE(copy.sharesWith(original));

    copy.edit().push_back(3);
    EXPECT_FALSE(copy.sharesWith(original));
    EXPECT_EQ(*original, (std::vector<int>{1, 2}));
    EXPECT_EQ(*copy, (std::vector<int>{1, 2, 3}));

    // Taken after the first edit has separated the two, so a second edit has no reason to move the
    // value.
    const auto* alone = &*copy;
    copy.edit().push_back(4);
    EXPECT_EQ(&*copy, alone) << "a value no copy shares is edited in place";
    EXPECT_EQ(copy->size(), 4u);
}

}  // namespace
}  // namespace pelmox
