// The tree store and the name store: compaction and handle reuse of names, the work stacks,
// path lookups, and insertions, removals and collapses driven the way the comparison walk
// drives them, checked against the pre-order invariant after every step.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/tree.h"
#include "toolkit/base/strings.h"

namespace {

// The store every case works on; the fixture sets it up afresh.
::TreeStore store;

// One row for scan(): child_count is CHILDREN_FILE for a file and CHILDREN_UNSCANNED for a
// directory that scan() may fill later.
struct Child {
    const char *name;
    int32_t child_count;
};

// Inserts one named record at position below parent.
void add(int32_t root, int32_t position, int32_t parent, const char *name, int32_t child_count)
{
    // A failed ASSERT in a void helper leaves the helper alone, so the calling case goes on and
    // its later checks may fail as well.
    ASSERT_EQ(tree_insert_entry(&store, root, position, parent), nullptr);
    // The inserted record arrives zeroed, which reads as name handle 0 and a scanned, empty
    // directory. It needs its own name and count before the tree can pass consistent().
    TreeEntry *entry = tree_entry(&store, root, position);
    ASSERT_EQ(names_store(&store.names, name, &entry->name), nullptr);
    entry->child_count = child_count;
}

// Fills an unscanned directory (or the empty top level) with sorted children, as the scanner
// does: the count starts at 0 and each insertion raises it.
void scan(int32_t root, int32_t dir, std::vector<Child> children)
{
    // In pre-order the first child comes directly after its directory. For the top level, where
    // dir is -1, this gives position 0.
    int32_t position = dir + 1;
    // The count has to leave CHILDREN_UNSCANNED before the first insertion, because
    // tree_insert_entry refuses a parent that is not scanned. The top level has no record, so
    // there is nothing to set.
    if (dir >= 0)
        tree_entry(&store, root, dir)->child_count = 0;
    // The position goes up by one per child, which is right only because none of the new children
    // has records below it yet. The names must come sorted, since nothing here orders them.
    for (const Child &child : children)
        add(root, position++, dir, child.name, child.child_count);
}

// Builds the path of one record after another until one matches. An index found this way holds
// only until the next insertion, removal or collapse in front of it, so the cases look it up again
// after such steps. A miss fails the case and returns -1, the number that stands for the top
// level.
int32_t find(int32_t root, const char *rel_path)
{
    for (int32_t i = 0; i < tree_root(&store, root)->total; i++) {
        // tree_rel_path appends to what the buffer holds, so it has to start empty for each
        // record.
        char path[1024] = "";
        EXPECT_EQ(tree_rel_path(&store, path, sizeof path, root, i), nullptr);
        if (strcmp(path, rel_path) == 0)
            return i;
    }
    ADD_FAILURE() << rel_path << " is not in the tree";
    return -1;
}

// Every record as its relative path and child count, in array order.
std::vector<std::string> listing(int32_t root)
{
    std::vector<std::string> lines;
    for (int32_t i = 0; i < tree_root(&store, root)->total; i++) {
        char path[1024] = "";
        EXPECT_EQ(tree_rel_path(&store, path, sizeof path, root, i), nullptr);
        lines.push_back(std::string(path) + " " + std::to_string(tree_entry(&store, root, i)->child_count));
    }
    return lines;
}

// Reads count siblings below parent from *next on, recursing into scanned directories, and
// checks each record against the store's own parent and descendant lookups and the name order.
bool parse_level(int32_t root, int32_t parent, int32_t count, int32_t *next, std::string *why)
{
    std::string previous;
    for (int32_t k = 0; k < count; k++) {
        // Takes the next unread record. The counter is shared by all levels of the recursion, so
        // after a child's subtree it already stands on the next sibling.
        int32_t i = (*next)++;
        // Checked before the record is read: a child count that is too high would otherwise lead
        // past the end of the array.
        if (i >= tree_root(&store, root)->total) {
            *why = "directory " + std::to_string(parent) + " claims more records than there are";
            return false;
        }
        const TreeEntry *entry = tree_entry(&store, root, i);
        std::string name = names_text(&store.names, entry->name);
        // CHILDREN_UNSCANNED is the lowest valid count. The checks form one chain, so why gets the
        // first problem of this record and no later one overwrites it.
        if (entry->child_count < CHILDREN_UNSCANNED)
            *why = "record " + std::to_string(i) + " has child count " + std::to_string(entry->child_count);
        else if (tree_parent(&store, root, i) != parent)
            *why = "tree_parent of " + std::to_string(i) + " is " + std::to_string(tree_parent(&store, root, i)) +
                   ", expected " + std::to_string(parent);
        else if (k > 0 && strings_compare_ci(previous.c_str(), name.c_str()) >= 0)
            *why = "children of " + std::to_string(parent) + " out of order: " + previous + ", " + name;
        // An empty why means that nothing is wrong so far, so the caller has to pass in an empty
        // string.
        if (!why->empty())
            return false;
        // Files and unscanned directories have negative counts and end here. A scanned directory
        // without children recurses with count 0 and returns at once.
        if (entry->child_count >= 0 && !parse_level(root, i, entry->child_count, next, why))
            return false;
        // After the recursion *next is one past the last record below i. With i = 0 and *next = 9,
        // the records 1 to 8 lie below it, and 9 - 0 - 1 = 8.
        if (tree_descendants(&store, root, i) != *next - i - 1) {
            *why = "tree_descendants of " + std::to_string(i) + " is " +
                   std::to_string(tree_descendants(&store, root, i)) + ", expected " + std::to_string(*next - i - 1);
            return false;
        }
        // Kept per level, so a name is compared with the sibling before it and not with the last
        // record of that sibling's subtree. Equal names, ignoring case, count as out of order too.
        previous = name;
    }
    return true;
}

// The pre-order invariant, for a store whose only names are the records of this root.
::testing::AssertionResult consistent(int32_t root)
{
    // Checks in three steps: the child counts must parse from the top level down, the parse must
    // end exactly at total, and the live names must match the records. A failure at one step
    // returns before the next.
    const TreeRoot *r = tree_root(&store, root);
    int32_t next = 0;
    std::string why;
    if (!parse_level(root, -1, r->top_count, &next, &why))
        return ::testing::AssertionFailure() << why;
    // parse_level stops when the counts are used up, so records left over behind the last counted
    // one show only here.
    if (next != r->total)
        return ::testing::AssertionFailure() << "total " << r->total << " but the child counts cover " << next;
    // Handle 0 counts as a live name, hence the 1. Three records need four live names: more means
    // a leaked name, fewer a lost one.
    if (names_live_count(&store.names) != 1 + r->total)
        return ::testing::AssertionFailure() << names_live_count(&store.names) << " live names for " << r->total << " records";
    return ::testing::AssertionSuccess();
}

// From here on this class hides the store type of the same name inside the namespace, so the type
// has to be written ::TreeStore.
class TreeStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(tree_init(&store), nullptr);
        // A fresh store holds one live name, handle 0, the empty text.
        ASSERT_EQ(names_live_count(&store.names), 1);
        ASSERT_EQ(tree_root_alloc(&store, &root), nullptr);
        // root_path is a plain pointer, here to a literal that outlives the store's use of it.
        tree_root(&store, root)->root_path = "C:\\base";
    }
    void TearDown() override
    {
        // Freeing the root has to give back the names of all records still in it, whatever the
        // case left behind. Handle 0 is the one that stays.
        tree_root_free(&store, root);
        EXPECT_EQ(names_live_count(&store.names), 1);
    }
    int32_t root = -1;
};

TEST(NameStore, FreeingTheLastRecordAlsoDropsFreedRecordsBeforeIt)
{
    // These cases use TEST without the fixture, so each sets up the name store itself and can
    // count on handles starting at 1.
    ASSERT_EQ(names_store_init(&store.names), nullptr);
    EXPECT_STREQ(names_text(&store.names, 0), "");
    uint32_t a, b, c;
    ASSERT_EQ(names_store(&store.names, "alpha", &a), nullptr);
    ASSERT_EQ(names_store(&store.names, "bravo", &b), nullptr);
    ASSERT_EQ(names_store(&store.names, "charlie", &c), nullptr);
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(c, 3u);

    // Freeing from the middle must not renumber what follows: charlie is still read through handle
    // 3.
    names_free(&store.names, b);
    EXPECT_STREQ(names_text(&store.names, c), "charlie");
    // With charlie gone the last record is bravo's, which is already free, so both go. Two live
    // names remain, handle 0 and alpha.
    names_free(&store.names, c);
    EXPECT_EQ(names_live_count(&store.names), 2);
    // Only handle 0 and A's record are left, so the next record is number 2.
    uint32_t d;
    ASSERT_EQ(names_store(&store.names, "delta", &d), nullptr);
    EXPECT_EQ(d, 2u);
    EXPECT_STREQ(names_text(&store.names, a), "alpha");
    EXPECT_STREQ(names_text(&store.names, d), "delta");

    // Freeing handle 0 does nothing, nor does freeing handle 3 below, which is past the last
    // record, delta's number 2. The live count stays at 3.
    names_free(&store.names, 0);
    names_free(&store.names, c);  // its record is gone
    EXPECT_EQ(names_live_count(&store.names), 3);
    EXPECT_STREQ(names_text(&store.names, 0), "");
}

TEST(NameStore, CompactionKeepsEveryOtherTextAcrossManyChunks)
{
    ASSERT_EQ(names_store_init(&store.names), nullptr);
    // Enough names of mixed lengths to grow both the text block and the records several
    // chunks, then frees from the middle, dups and frees in mixed order shrink them again.
    std::vector<uint32_t> handles;
    std::vector<std::string> texts;
    for (int i = 0; i < 300; i++) {
        // The text is i % 13 copies of a letter followed by i itself, so 27 gives "b27" and
        // lengths run from 1 to 15. No text is empty, which lets an empty entry in texts mark a
        // freed handle.
        std::string text(static_cast<size_t>(i % 13), static_cast<char>('a' + i % 26));
        text += std::to_string(i);
        uint32_t h;
        ASSERT_EQ(names_store(&store.names, text.c_str(), &h), nullptr);
        handles.push_back(h);
        texts.push_back(text);
    }
    // Reads back each text that is still live and compares the live count, so a text damaged while
    // another one was freed shows at the next stage. The count starts at 1 for handle 0.
    auto check_all = [&](const char *stage) {
        for (size_t k = 0; k < handles.size(); k++) {
            if (!texts[k].empty()) {
                ASSERT_STREQ(names_text(&store.names, handles[k]), texts[k].c_str()) << stage << ", handle " << handles[k];
            }
        }
        int32_t live = 1;
        for (const std::string &t : texts)
            live += !t.empty();
        ASSERT_EQ(names_live_count(&store.names), live) << stage;
    };
    // Frees k = 1, 4, 7 and so on, 100 of the 300 names, each lying between names that stay.
    for (size_t k = 1; k < handles.size(); k += 3) {
        names_free(&store.names, handles[k]);
        texts[k].clear();
    }
    check_all("after freeing every third");
    // The bound is the original 300 and not handles.size(), because the loop itself appends to
    // handles. Of its 60 values of k, 20 were freed above, so 40 names are duplicated.
    for (size_t k = 0; k < 300; k += 5) {
        if (texts[k].empty())
            continue;
        uint32_t h;
        ASSERT_EQ(names_dup(&store.names, handles[k], &h), nullptr);
        // A duplicate has a text of its own at another address, so freeing either one later leaves
        // the other readable.
        EXPECT_NE(names_text(&store.names, h), names_text(&store.names, handles[k]));
        handles.push_back(h);
        texts.push_back(texts[k]);
    }
    uint32_t blank;
    // names_new reserves room for a text of six characters that reads as empty until the caller
    // writes it. "filled" uses exactly those six and its terminator.
    ASSERT_EQ(names_new(&store.names, 6, &blank), nullptr);
    EXPECT_STREQ(names_text(&store.names, blank), "");
    strcpy(names_text(&store.names, blank), "filled");
    handles.push_back(blank);
    texts.push_back("filled");
    check_all("after dups");
    // Some of these were freed in the first pass, k = 4 for one. Freeing such a handle a second
    // time must not touch any live name.
    for (size_t k = 0; k < handles.size(); k += 2) {
        names_free(&store.names, handles[k]);
        texts[k].clear();
    }
    check_all("after freeing every second");
    for (size_t k = 0; k < handles.size(); k++)
        names_free(&store.names, handles[k]);
    // The loop above runs over all handles, freed ones included, and still ends at handle 0 alone.
    EXPECT_EQ(names_live_count(&store.names), 1);
    uint32_t h;
    ASSERT_EQ(names_store(&store.names, "again", &h), nullptr);
    // With no name left behind handle 0, numbering starts again at 1.
    EXPECT_EQ(h, 1u);
    names_free(&store.names, h);
}

TEST(NameStore, AFailedNewAddsNoHandle)
{
    ASSERT_EQ(names_store_init(&store.names), nullptr);
    // 77 is an arbitrary mark: it must still be there after the failure, which shows that the
    // output is written on success only.
    uint32_t h = 77;
    ErrorBlock *e = names_new(&store.names, -1, &h);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERR_CORRUPT);
    EXPECT_STREQ(e->text, "Memory is corrupt!");
    EXPECT_EQ(h, 77u);
    EXPECT_EQ(names_live_count(&store.names), 1);
}

TEST(TreeStack, GrowsWithTheDepthAndKeepsValues)
{
    // A zeroed stack can be read before tree_stack_init: top gives a null pointer and pop gives
    // -1, the same answers as for a stack that holds nothing.
    TreeStack stack = {};
    EXPECT_EQ(tree_stack_top(&stack), nullptr);
    EXPECT_EQ(tree_stack_pop(&stack), -1);
    ASSERT_EQ(tree_stack_init(&stack), nullptr);
    for (int32_t i = 0; i < 100; i++)
        ASSERT_EQ(tree_stack_push(&stack, i * 7), nullptr);
    EXPECT_EQ(stack.depth, 100);
    (*tree_stack_top(&stack))++;
    // tree_stack_top points into the stack itself, so the increment above changes the stored
    // value: the last push was 99 * 7 = 693 and comes back as 694.
    EXPECT_EQ(tree_stack_pop(&stack), 99 * 7 + 1);
    for (int32_t i = 98; i >= 0; i--)
        ASSERT_EQ(tree_stack_pop(&stack), i * 7);
    EXPECT_EQ(tree_stack_pop(&stack), -1);
    tree_stack_free(&stack);
    EXPECT_EQ(stack.levels, nullptr);
}

TEST_F(TreeStore, InsertingIntoAnEmptyRootGivesOneTopLevelRecord)
{
    // Parent -1 means the top level, and position 0 is the one valid place in an empty root.
    ASSERT_EQ(tree_insert_entry(&store, root, 0, -1), nullptr);
    const TreeRoot *r = tree_root(&store, root);
    EXPECT_EQ(r->total, 1);
    EXPECT_EQ(r->top_count, 1);
    EXPECT_EQ(tree_child_count(&store, root, -1), 1);
    // memcmp looks at the whole record, not at single fields, so a field that insertion leaves
    // unset fails here too.
    static const TreeEntry zero = {};
    EXPECT_EQ(memcmp(tree_entry(&store, root, 0), &zero, sizeof zero), 0);
    EXPECT_EQ(tree_parent(&store, root, 0), -1);
    EXPECT_EQ(tree_descendants(&store, root, 0), 0);
}

// Two stores side by side, as two runs hold them: the same root number and the same name
// handles in each name different records, and emptying one leaves the other whole.
TEST_F(TreeStore, TwoStoresKeepTheirOwnRootsAndNames)
{
    scan(root, -1, {{"a", CHILDREN_UNSCANNED}});
    // Record 0 is "a" from the line above. The store then holds three live names: handle 0, "a"
    // and "b".
    scan(root, 0, {{"b", CHILDREN_FILE}});
    ::TreeStore other = {};
    ASSERT_EQ(tree_init(&other), nullptr);
    int32_t other_root = -1;
    ASSERT_EQ(tree_root_alloc(&other, &other_root), nullptr);
    EXPECT_EQ(other_root, root);
    tree_root(&other, other_root)->root_path = "D:\\other";
    ASSERT_EQ(tree_insert_entry(&other, other_root, 0, -1), nullptr);
    ASSERT_EQ(names_store(&other.names, "x", &tree_entry(&other, other_root, 0)->name), nullptr);
    // Equal handles are the point of this check: a lookup that went to the wrong store would find
    // a valid handle and return the wrong text.
    EXPECT_EQ(tree_entry(&other, other_root, 0)->name, tree_entry(&store, root, 0)->name);
    EXPECT_EQ(names_live_count(&other.names), 2);
    EXPECT_EQ(names_live_count(&store.names), 3);

    char path[64] = "";
    ASSERT_EQ(tree_full_path(&other, path, sizeof path, other_root, 0), nullptr);
    EXPECT_STREQ(path, "D:\\other\\x");
    // Releasing the store drops handle 0 as well, so the live count goes to 0, while freeing a
    // root leaves it at 1.
    tree_release(&other);
    EXPECT_EQ(other.roots, nullptr);
    EXPECT_EQ(names_live_count(&other.names), 0);

    ASSERT_EQ(tree_full_path(&store, path, sizeof path, root, 1), nullptr);
    EXPECT_STREQ(path, "C:\\base\\a\\b");
    ASSERT_TRUE(consistent(root));
}

TEST_F(TreeStore, RelativePathsJoinWithOneSeparator)
{
    scan(root, -1, {{"a", CHILDREN_UNSCANNED}, {"f", CHILDREN_FILE}});
    scan(root, 0, {{"b", CHILDREN_UNSCANNED}});
    // Index 1 is "b", inserted by the line above. The final order is a, a\b, a\b\c, f, so the
    // table's index 2 is "c" and index 3 is "f".
    scan(root, 1, {{"c", CHILDREN_FILE}});
    ASSERT_TRUE(consistent(root));
    // The path is appended to buffer. A separator goes in between unless buffer is empty or
    // already ends in a backslash or slash; a bare "C:" gets one.
    struct Case {
        const char *buffer;
        int32_t index;
        const char *expected;
    } cases[] = {
        {"", 2, "a\\b\\c"},
        {"C:\\", 2, "C:\\a\\b\\c"},
        {"C:", 2, "C:\\a\\b\\c"},
        {"x/", 2, "x/a\\b\\c"},
        {"", 3, "f"},
        {"top", 0, "top\\a"},
        {"top", -1, "top"},  // the top level itself has no relative path
        {"top", 4, "top"},   // nor has an index outside the tree
    };
    for (const Case &c : cases) {
        char buffer[1024];
        strcpy(buffer, c.buffer);
        EXPECT_EQ(tree_rel_path(&store, buffer, sizeof buffer, root, c.index), nullptr);
        EXPECT_STREQ(buffer, c.expected) << "\"" << c.buffer << "\", " << c.index;
    }
    // Unlike tree_rel_path, tree_full_path starts the buffer afresh, so the old text must be gone.
    // Index -1 gives the root path alone.
    char full[1024] = "left over";
    EXPECT_EQ(tree_full_path(&store, full, sizeof full, root, 2), nullptr);
    EXPECT_STREQ(full, "C:\\base\\a\\b\\c");
    EXPECT_EQ(tree_full_path(&store, full, sizeof full, root, -1), nullptr);
    EXPECT_STREQ(full, "C:\\base");
}

TEST_F(TreeStore, AppendingANameToItsDirectorysPathGivesItsRelativePath)
{
    scan(root, -1, {{"a", CHILDREN_UNSCANNED}, {"f", CHILDREN_FILE}});
    scan(root, 0, {{"b", CHILDREN_UNSCANNED}, {"g", CHILDREN_FILE}});
    // The order is now a, a\b, a\b\c, a\g, f. That makes "f" index 4 in the table below and 5 the
    // first index outside the tree.
    scan(root, 1, {{"c", CHILDREN_FILE}});
    ASSERT_TRUE(consistent(root));
    for (int32_t i = 0; i < tree_root(&store, root)->total; i++) {
        char expected[1024] = "";
        ASSERT_EQ(tree_rel_path(&store, expected, sizeof expected, root, i), nullptr);
        char built[1024] = "";
        // A top-level record has parent -1 and no directory path to start from, so built stays
        // empty and the name alone is its relative path.
        if (tree_parent(&store, root, i) >= 0) {
            ASSERT_EQ(tree_rel_path(&store, built, sizeof built, root, tree_parent(&store, root, i)), nullptr);
        }
        EXPECT_EQ(tree_append_name(&store, built, sizeof built, root, i), nullptr);
        EXPECT_STREQ(built, expected) << i;
    }
    struct Case {
        const char *buffer;
        int32_t index;
        const char *expected;
    } cases[] = {
        {"C:\\", 4, "C:\\f"},
        {"x/", 4, "x/f"},
        {"top", 5, "top"},  // nothing for an index outside the tree
    };
    for (const Case &c : cases) {
        char buffer[1024];
        strcpy(buffer, c.buffer);
        EXPECT_EQ(tree_append_name(&store, buffer, sizeof buffer, root, c.index), nullptr);
        EXPECT_STREQ(buffer, c.expected) << "\"" << c.buffer << "\", " << c.index;
    }
    // Four bytes hold "ab", the separator and the terminator. The "f" no longer fits, so the call
    // reports ERR_MAXSTRING and leaves the part that did fit.
    char small[4] = "ab";
    ErrorBlock *e = tree_append_name(&store, small, sizeof small, root, 4);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERR_MAXSTRING);
    EXPECT_STREQ(small, "ab\\");
}

TEST_F(TreeStore, PathsThatDoNotFitAreCutAndReported)
{
    scan(root, -1, {{"alpha", CHILDREN_UNSCANNED}});
    scan(root, 0, {{"beta", CHILDREN_FILE}});
    // The path "alpha\beta" has ten characters. Eight bytes keep seven of them and the terminator,
    // which gives "alpha\b".
    char buffer[8] = "";
    ErrorBlock *e = tree_rel_path(&store, buffer, sizeof buffer, root, 1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERR_MAXSTRING);
    EXPECT_STREQ(buffer, "alpha\\b");

    // The size passed is 4 although the buffer has 8 bytes, so the root path itself is cut after
    // three characters.
    e = tree_full_path(&store, buffer, 4, root, 1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERR_MAXSTRING);
    EXPECT_STREQ(buffer, "C:\\");
}

TEST_F(TreeStore, AKnownPathGivesWhatTheLookupGivesEvenWhenItIsCut)
{
    scan(root, -1, {{"alpha", CHILDREN_UNSCANNED}});
    scan(root, 0, {{"beta", CHILDREN_FILE}});
    // "alpha\beta" needs 11 bytes with its terminator, so 11 just fits after an empty start and is
    // too small after the others. 8 cuts inside the path and 1 has room for a terminator alone.
    // The arrays keep 1024 bytes whatever size is passed.
    for (int size : {1024, 11, 8, 1}) {
        for (const char *start : {"", "C:\\", "top"}) {
            char looked_up[1024];
            char given[1024];
            strcpy(looked_up, start);
            strcpy(given, start);
            ErrorBlock *e = tree_rel_path(&store, looked_up, size, root, 1);
            // The number is taken now because e is reused for the second call; 0 stands for no
            // error.
            int32_t looked_up_error = e ? e->number : 0;
            // The last argument is the record's relative path, already known to the caller. Text
            // and error number must match what the lookup gives without it.
            e = tree_rel_path(&store, given, size, root, 1, "alpha\\beta");
            EXPECT_EQ(e ? e->number : 0, looked_up_error) << size << " \"" << start << "\"";
            EXPECT_STREQ(given, looked_up) << size << " \"" << start << "\"";
        }
    }
    char full[32];
    ASSERT_EQ(tree_full_path(&store, full, sizeof full, root, 1, "alpha\\beta"), nullptr);
    EXPECT_STREQ(full, "C:\\base\\alpha\\beta");
}

TEST_F(TreeStore, ScannedAndUnscannedDirectoriesHaveTheSamePath)
{
    scan(root, -1, {{"a", CHILDREN_UNSCANNED}, {"z", CHILDREN_FILE}});
    scan(root, 0, {{"d", CHILDREN_UNSCANNED}, {"e", CHILDREN_FILE}});
    char unscanned[1024] = "";
    ASSERT_EQ(tree_rel_path(&store, unscanned, sizeof unscanned, root, 1), nullptr);
    // The scan changes record 1 from unscanned to two children and moves "a\e" from index 2 to 4.
    // The path of record 1 must not depend on either.
    scan(root, 1, {{"d1", CHILDREN_FILE}, {"d2", CHILDREN_FILE}});
    char scanned[1024] = "";
    ASSERT_EQ(tree_rel_path(&store, scanned, sizeof scanned, root, 1), nullptr);
    EXPECT_STREQ(unscanned, "a\\d");
    EXPECT_STREQ(scanned, "a\\d");
    // and the records after the scanned directory still find their own place
    EXPECT_EQ(listing(root), (std::vector<std::string>{"a 2", "a\\d 2", "a\\d\\d1 -1", "a\\d\\d2 -1",
                                                       "a\\e -1", "z -1"}));
    EXPECT_TRUE(consistent(root));
}

TEST_F(TreeStore, CollapseRemovesNothingBelowTheTopLevelFilesOrUnscannedDirectories)
{
    scan(root, -1, {{"dir", CHILDREN_UNSCANNED}, {"empty", CHILDREN_UNSCANNED}, {"file", CHILDREN_FILE}});
    // A scan that finds nothing leaves "empty" with child count 0, scanned but without children.
    scan(root, 1, {});
    // The top level, a file and an unscanned directory stay as they are. The scanned empty
    // directory loses no record either, but its count goes from 0 back to CHILDREN_UNSCANNED.
    struct Case {
        int32_t dir;
        int32_t child_count_after;  // of dir
    } cases[] = {{-1, 0}, {2, CHILDREN_FILE}, {0, CHILDREN_UNSCANNED}, {1, CHILDREN_UNSCANNED}};
    for (const Case &c : cases) {
        // Starts at -1 so that the 0 expected below has to be written by the call.
        int32_t removed = -1;
        tree_collapse(&store, root, c.dir, &removed);
        EXPECT_EQ(removed, 0) << c.dir;
        EXPECT_EQ(tree_root(&store, root)->total, 3) << c.dir;
        EXPECT_EQ(tree_root(&store, root)->top_count, 3) << c.dir;
        if (c.dir >= 0) {
            EXPECT_EQ(tree_child_count(&store, root, c.dir), c.child_count_after) << c.dir;
        }
    }
    EXPECT_TRUE(consistent(root));
}

TEST_F(TreeStore, InsertionOutsideItsParentIsRefusedAndChangesNothing)
{
    scan(root, -1, {{"d", CHILDREN_UNSCANNED}, {"f", CHILDREN_FILE}});
    scan(root, 0, {{"x", CHILDREN_FILE}});
    // The tree is d, d\x, f. In turn: a position past the end, a negative one, one that is the
    // parent's own index, a file as parent, and a parent number below -1.
    struct Case {
        int32_t position;
        int32_t parent;
    } cases[] = {{4, -1}, {-1, -1}, {1, 1}, {3, 2}, {2, -2}};
    for (const Case &c : cases) {
        ErrorBlock *e = tree_insert_entry(&store, root, c.position, c.parent);
        ASSERT_NE(e, nullptr) << c.position << ", " << c.parent;
        EXPECT_EQ(e->number, ERR_CORRUPT);
        EXPECT_STREQ(e->text, "Memory is corrupt!");
    }
    // The count of removed records is optional, so a null pointer is accepted. "d" is unscanned
    // after this, and position 1 is refused although it would be right for a scanned "d".
    tree_collapse(&store, root, 0, nullptr);
    ErrorBlock *e = tree_insert_entry(&store, root, 1, 0);  // into a directory that is not scanned
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERR_CORRUPT);
    EXPECT_STREQ(e->text, "Memory is corrupt!");
    EXPECT_EQ(listing(root), (std::vector<std::string>{"d -2", "f -1"}));
    EXPECT_TRUE(consistent(root));
}

TEST_F(TreeStore, DeepTreesGrowTheWorkStacks)
{
    const int depth = 70;
    std::string expected;
    add(root, 0, -1, "d0", 0);
    expected = "d0";
    // Every directory has a single child, so a record's position equals its level and its parent
    // is the record before it. The last level is a file: index 69, with parent 68 and 69 records
    // below the first.
    for (int level = 1; level < depth; level++) {
        std::string name = "d" + std::to_string(level);
        add(root, level, level - 1, name.c_str(), level < depth - 1 ? 0 : CHILDREN_FILE);
        expected += "\\" + name;
    }
    char path[1024] = "";
    ASSERT_EQ(tree_rel_path(&store, path, sizeof path, root, depth - 1), nullptr);
    EXPECT_EQ(path, expected);
    EXPECT_EQ(tree_parent(&store, root, depth - 1), depth - 2);
    EXPECT_EQ(tree_descendants(&store, root, 0), depth - 1);
    EXPECT_TRUE(consistent(root));
}

TEST_F(TreeStore, RootsAreReusedAndCleared)
{
    std::vector<int32_t> more;
    for (int i = 0; i < 10; i++) {  // past the table's first 8 roots
        int32_t r;
        ASSERT_EQ(tree_root_alloc(&store, &r), nullptr);
        // New roots take the numbers after the fixture's own in sequence, as no freed one lies
        // between them.
        EXPECT_EQ(r, root + 1 + i);
        more.push_back(r);
    }
    tree_root(&store, more[2])->root_path = "D:\\other";
    // Gives this root a record and a name, so that freeing it has something to give back.
    // TearDown's count of live names would show "kept" if it leaked.
    add(more[2], 0, -1, "kept", CHILDREN_FILE);
    tree_root_free(&store, more[2]);
    EXPECT_EQ(tree_root(&store, more[2])->flags & ROOT_IN_USE, 0u);
    int32_t again;
    ASSERT_EQ(tree_root_alloc(&store, &again), nullptr);
    // The freed number is handed out again before the table gets a new one, and the checks below
    // make sure that nothing of the former root is left in it.
    EXPECT_EQ(again, more[2]);
    const TreeRoot *r = tree_root(&store, again);
    EXPECT_EQ(r->root_path, nullptr);
    EXPECT_EQ(r->flags, static_cast<uint32_t>(ROOT_IN_USE));
    EXPECT_EQ(r->entries, nullptr);
    EXPECT_EQ(r->total, 0);
    EXPECT_EQ(r->top_count, 0);
    for (int32_t m : more)
        tree_root_free(&store, m);
    // The first root must come through the growth of the table and the freeing of the others
    // unchanged.
    EXPECT_STREQ(tree_root(&store, root)->root_path, "C:\\base");
}

// The comparison's use of a tree: scan the top level, insert primary-only entries in order,
// enter directories depth first, remove secondary-only entries, and collapse every directory
// once it has been left. The invariant holds and no name leaks at every step.
TEST_F(TreeStore, WalkLikeUseKeepsThePreOrder)
{
    scan(root, -1, {{"a", CHILDREN_UNSCANNED}, {"b", CHILDREN_FILE}, {"c", CHILDREN_UNSCANNED},
                    {"e", CHILDREN_UNSCANNED}});
    // "d" is only on the primary: a new child copied whole, never entered.
    add(root, 3, -1, "d", 0);
    // The flag is set on the record itself and must move with it through all later insertions and
    // removals; the end of the case finds it at index 2.
    tree_entry(&store, root, 3)->flags = ENTRY_COPY;
    ASSERT_TRUE(consistent(root));

    scan(root, 0, {{"a1", CHILDREN_UNSCANNED}, {"a2", CHILDREN_FILE}, {"a3", CHILDREN_UNSCANNED}});
    // "a0" sorts before "a1" and so goes in at position 1. With one child added and "a2" removed,
    // "a" still has three.
    add(root, 1, 0, "a0", CHILDREN_FILE);
    tree_remove_entry(&store, root, find(root, "a\\a2"));
    ASSERT_TRUE(consistent(root));
    EXPECT_EQ(tree_child_count(&store, root, 0), 3);

    int32_t a1 = find(root, "a\\a1");
    scan(root, a1, {{"x", CHILDREN_FILE}, {"y", CHILDREN_UNSCANNED}});
    ASSERT_TRUE(consistent(root));
    EXPECT_EQ(listing(root), (std::vector<std::string>{"a 3", "a\\a0 -1", "a\\a1 2", "a\\a1\\x -1",
                                                       "a\\a1\\y -2", "a\\a3 -2", "b -1", "c -2",
                                                       "d 0", "e -2"}));
    int32_t removed = -1;
    tree_collapse(&store, root, a1, &removed);
    EXPECT_EQ(removed, 2);
    ASSERT_TRUE(consistent(root));

    int32_t a3 = find(root, "a\\a3");
    scan(root, a3, {{"p", CHILDREN_UNSCANNED}});
    // a3 + 1 is "p", just scanned in. Its children "q" and "r" land at a3 + 2 and a3 + 3, so the
    // next line scans "r".
    scan(root, a3 + 1, {{"q", CHILDREN_FILE}, {"r", CHILDREN_UNSCANNED}});
    scan(root, a3 + 3, {{"s", CHILDREN_FILE}});
    // a late insertion before siblings that have subtrees of their own
    add(root, a3 + 2, a3 + 1, "pq", CHILDREN_FILE);
    ASSERT_TRUE(consistent(root));
    EXPECT_EQ(tree_parent(&store, root, find(root, "a\\a3\\p\\r\\s")), find(root, "a\\a3\\p\\r"));
    // Below "a" are now a0, a1, a3, p, pq, q, r and s, which makes eight.
    EXPECT_EQ(tree_descendants(&store, root, 0), 8);
    // Collapsing goes from the inside out, so each call removes just the direct children left: s,
    // then pq, q and r, then p, then a0, a1 and a3.
    tree_collapse(&store, root, find(root, "a\\a3\\p\\r"), &removed);
    EXPECT_EQ(removed, 1);
    tree_collapse(&store, root, find(root, "a\\a3\\p"), &removed);
    EXPECT_EQ(removed, 3);
    tree_collapse(&store, root, a3, &removed);
    EXPECT_EQ(removed, 1);
    tree_collapse(&store, root, 0, &removed);
    EXPECT_EQ(removed, 3);
    ASSERT_TRUE(consistent(root));

    int32_t c = find(root, "c");
    scan(root, c, {{"c1", CHILDREN_FILE}, {"c2", CHILDREN_UNSCANNED}});
    scan(root, c + 2, {{"z", CHILDREN_FILE}});
    ASSERT_TRUE(consistent(root));
    // a secondary-only directory removed with its scanned subtree
    tree_remove_entry(&store, root, c);
    ASSERT_TRUE(consistent(root));
    EXPECT_EQ(tree_root(&store, root)->top_count, 4);

    int32_t e = find(root, "e");
    // Scanned and found empty: the collapse removes no record but still turns the count from 0
    // back to -2.
    scan(root, e, {});
    tree_collapse(&store, root, e, &removed);
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(listing(root), (std::vector<std::string>{"a -2", "b -1", "d 0", "e -2"}));
    EXPECT_EQ(tree_entry(&store, root, 2)->flags, static_cast<uint32_t>(ENTRY_COPY));
    ASSERT_TRUE(consistent(root));
}

}  // namespace
