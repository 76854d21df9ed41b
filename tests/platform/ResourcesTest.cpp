/*
 * Checks that embedded-resource lookup ignores letter case and takes the bare name without an
 * extension, and that names close to it find nothing.
 */
#include "platform/Resources.h"

#include <gtest/gtest.h>

namespace zorvat {
namespace {

TEST(Resources, FoundByNameWithoutExtensionIgnoringCase) {
    const auto table = FindEmbeddedResource("Translation_RU");
    ASSERT_TRUE(table.has_value());
    ASSERT_GE(table->size(), 2u);
    EXPECT_EQ((*table)[0], 0xFE); // the table starts with its big-endian mark
    EXPECT_EQ((*table)[1], 0xFF);
    for (const char* name : {"translation_ru", "TRANSLATION_RU", "tRaNsLaTiOn_Ru"}) {
        const auto same = FindEmbeddedResource(name);
        ASSERT_TRUE(same.has_value()) << name;
        // Equal data pointers show that every spelling reaches the same stored bytes.
        EXPECT_EQ(same->data(), table->data()) << name;
        EXPECT_EQ(same->size(), table->size()) << name;
    }
    // An added extension, a prefix, an extra letter or an empty name each miss.
    for (const char* name : {"Translation_RU.txt", "Translation", "Translation_RUS", ""})
        EXPECT_FALSE(FindEmbeddedResource(name).has_value()) << name;
}

} // namespace
} // namespace zorvat
