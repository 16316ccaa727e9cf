// Resource lists: hashing, case-blind names, colliding keys, anonymous keys
// and removal.
#include <gtest/gtest.h>

#include <string>

#include "shared/data/resourcelist.h"
#include "support/report_capture.h"

namespace {

// Checks a list of resource pointers whose entries are reached by name, by 32-bit key or by index.
// A name is hashed without regard to case into its key, and indices run in ascending signed key
// order, so they shift when an entry is added or removed. Names that share a key are told apart by
// the name itself. Each test creates its own list and destroys it at the end; the list hands back
// the very pointers it was given.
TEST(ResourceList, HashesTakeFourBytesAsAWordThenWeightTheRest) {
    EXPECT_EQ(resourcelist_Hash(""), 0);
    EXPECT_EQ(resourcelist_Hash("ab"), 'a' | 'b' << 8);
    EXPECT_EQ(resourcelist_Hash("abcd"), (int32_t)('a' | 'b' << 8 | 'c' << 16 | (uint32_t)'d' << 24));
    EXPECT_EQ(resourcelist_Hash("ABCDe"), resourcelist_Hash("abcd") + 4 * 'e');
    // A byte of 0x80 or more is sign-extended.
    EXPECT_EQ(resourcelist_Hash("\xC8"), (int32_t)0xFFFFFFC8u);
}

TEST(ResourceList, MixedCaseNamesAreFoundByTheirLowerCaseForm) {
    ResourceList* list = resourcelist_Create(4);
    int a = 1, b = 2;
    resourcelist_Add(list, "Textures\\Grass.TGA", &a);
    resourcelist_Add(list, "rock.dds", &b);
    EXPECT_EQ(resourcelist_Find(list, "textures\\grass.tga"), &a);
    EXPECT_EQ(resourcelist_Find(list, "ROCK.DDS"), &b);
    EXPECT_EQ(resourcelist_Find(list, "sand.dds"), nullptr);
    // The fourth letter is the top byte of the key: 'k' in "rock" is below 't' in "text", so
    // rock.dds takes index 0.
    EXPECT_STREQ(resourcelist_GetNameAt(list, 1), "Textures\\Grass.TGA");  // in key order, the name as added
    resourcelist_Destroy(list);
}

TEST(ResourceList, NamesSharingAKeyAreBothFoundByNameAndOneByKey) {
    // Bytes after the fourth weigh by their index: 4 x 'e' + 5 x 'a' = 4 x '`' + 5 x 'e'.
    std::string x = "abcdea", y = "abcd`e";
    ASSERT_EQ(resourcelist_Hash(x.c_str()), resourcelist_Hash(y.c_str()));
    ResourceList* list = resourcelist_Create(2);
    int a = 1, b = 2, c = 3;
    resourcelist_Add(list, "zzzz", &c);
    int32_t k = resourcelist_Add(list, x.c_str(), &a);
    resourcelist_Add(list, y.c_str(), &b);
    EXPECT_EQ(resourcelist_Find(list, x.c_str()), &a);
    EXPECT_EQ(resourcelist_Find(list, y.c_str()), &b);
    void* byKey = resourcelist_FindByKey(list, k);
    EXPECT_TRUE(byKey == &a || byKey == &b);
    EXPECT_EQ(resourcelist_Remove(list, y.c_str()), &b);
    EXPECT_EQ(resourcelist_Find(list, x.c_str()), &a);
    // What remains is "zzzz" and x: removing y by name must not take the other entry under the
    // same key.
    EXPECT_EQ(resourcelist_GetCount(list), 2);
    resourcelist_Destroy(list);
}

TEST(ResourceList, AnonymousKeysRiseAboveEveryKeyUsedAndIndicesFollowKeyOrder) {
    ResourceList* list = resourcelist_Create(1);  // the array and the pool grow past it
    int r[6];
    int32_t big = 5000;
    resourcelist_AddByKey(list, &big, &r[0]);
    int32_t negative = -7;
    resourcelist_AddByKey(list, &negative, &r[1]);
    // An empty or null name gets the highest key used plus one: 5000 gives 5001, then 5002. The
    // key -7, though added later, doesn't lower that.
    int32_t k1 = resourcelist_Add(list, "", &r[2]);
    int32_t k2 = resourcelist_Add(list, nullptr, &r[3]);
    EXPECT_EQ(k1, 5001);
    EXPECT_EQ(k2, 5002);
    EXPECT_EQ(resourcelist_GetAt(list, 0), &r[1]);
    EXPECT_EQ(resourcelist_GetAt(list, 3), &r[3]);
    EXPECT_EQ(resourcelist_GetAt(list, 4), nullptr);
    EXPECT_STREQ(resourcelist_GetNameAt(list, 0), "");
    // The keys in order are -7, 5000, 5001, 5002, so index 1 is 5000. The entries above it then
    // move down one index.
    EXPECT_EQ(resourcelist_RemoveAt(list, 1), &r[0]);
    EXPECT_EQ(resourcelist_RemoveByKey(list, 5001, nullptr), &r[2]);
    EXPECT_EQ(resourcelist_GetCount(list), 2);
    resourcelist_Destroy(list);
}

TEST(ResourceList, EmptyAndNullListsAnswerNothing) {
    ResourceList* list = resourcelist_Create(3);
    EXPECT_EQ(resourcelist_RemoveAt(list, 0), nullptr);
    EXPECT_EQ(resourcelist_Remove(list, ""), nullptr);
    EXPECT_EQ(resourcelist_GetCount(list), 0);
    resourcelist_Destroy(list);
    EXPECT_EQ(resourcelist_Add(nullptr, "a", nullptr), 0);
    int32_t key = 9;
    // With no list, the caller's key comes back unchanged.
    EXPECT_EQ(resourcelist_AddByKey(nullptr, &key, nullptr), 9);
    EXPECT_EQ(resourcelist_Find(nullptr, "a"), nullptr);
    EXPECT_EQ(resourcelist_GetCount(nullptr), 0);
    EXPECT_EQ(resourcelist_Destroy(nullptr), nullptr);
}

TEST(ResourceList, LongNamesHashLikeTheirLowerCaseCopyWithOneWarningEach) {
    testsupport::ReportCapture reports;
    std::string name(150, 'Q');
    std::string lower(150, 'q');
    // Each name is hashed once here, which accounts for the two warnings.
    EXPECT_EQ(resourcelist_Hash(name.c_str()), resourcelist_Hash(lower.c_str()));
    EXPECT_EQ(reports.Count("resourcelist_Hash is using dynamic memory for a hash buffer"), 2);
    EXPECT_TRUE(reports.Saw("resourcelist_Hash is using dynamic memory", 2));
}

}  // namespace
