// A cancel inside one directory of thousands of entries: the note hook cancels at its n-th
// call, and the run stops within that directory's listing or merge, with the cancel as its
// result, the log naming it and nothing changed on either side. The filing counts the
// entries its enumerations hand out, so a listing cut short shows in the count.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "toolkit/base/filing.h"
#include "engine/progress.h"
#include "engine/rules.h"
#include "engine/run.h"
#include "posix_fixture.h"

namespace {

using fixture::Listing;

const int32_t CANCELLED = 0x106;
const int MANY = 3000;  // entries of the one large directory

struct NoteState {
    int at;  // the call that cancels
    int calls;
};
NoteState notes;

ErrorBlock *cancelling_noter(const char *)
{
    return ++notes.calls == notes.at ? error_from_format(CANCELLED, "Cancelled!") : nullptr;
}

// The entries read through every enumeration of the run.
int entries_read;

struct CountedVisit {
    FsVisit visit;
    void *context;
};

ErrorBlock *count_visit(void *context, const ObjectInfo *info, bool *stop)
{
    auto *inner = static_cast<CountedVisit *>(context);
    entries_read++;
    return inner->visit(inner->context, info, stop);
}

const Filing counting_filing = [] {
    Filing f = *filing_system();
    f.enumerate = [](const char *directory, FsVisit visit, void *context) {
        CountedVisit inner = {visit, context};
        return filing_system()->enumerate(directory, count_visit, &inner);
    };
    return f;
}();

Listing many_files(void)
{
    Listing listing;
    for (int i = 0; i < MANY; i++)
        listing["f" + std::to_string(i) + ".txt"] = "x";
    return listing;
}

struct Case {
    const char *name;
    bool many_on_primary;  // else on the secondary, with one file on the primary
    int cancel_at;         // the note that cancels
    bool listing_cut;      // the cancel falls inside a listing, which is not read to its end
};

// The primary's first entry is read once to see that it is not empty; the other listings
// note every PROGRESS_NOTE_EVERY entries, so the secondary's and the primary's full listing
// of MANY entries give MANY / PROGRESS_NOTE_EVERY notes each, and the next is the merge's.
const Case cases[] = {
    {"secondary listing", false, 1, true},
    {"primary listing", true, 1, true},
    {"merge of the primary's entries", true, MANY / PROGRESS_NOTE_EVERY + 1, false},
};

TEST(CancelTest, HugeDirectoryStopsAtTheNextNote)
{
    std::string base = fixture::unique_path("tf_cancel_");
    ASSERT_TRUE(fixture::make_directory(base));
    ProgressNoter previous = progress_set_noter(cancelling_noter);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = base + "\\" + std::to_string(&c - cases);
        ASSERT_TRUE(fixture::make_directory(dir));
        Listing many = many_files();
        Listing one = {{"one.txt", "1"}};
        fixture::make_tree(dir + "\\P", c.many_on_primary ? many : one);
        fixture::make_tree(dir + "\\S", c.many_on_primary ? Listing() : many);
        Listing primary = fixture::tree_listing(dir + "\\P");
        Listing secondary = fixture::tree_listing(dir + "\\S");
        ASSERT_EQ(rules_init(), nullptr);
        notes = {c.cancel_at, 0};
        entries_read = 0;

        ::Run run;
        run_init(&run, &counting_filing, 0, 0);
        ErrorBlock *e = run_lists(&run, (dir + "\\P").c_str(), (dir + "\\S").c_str(),
                                  (dir + "\\SC").c_str(), (dir + "\\log.txt").c_str());
        run_free(&run);

        EXPECT_EQ(e ? e->number : -1, CANCELLED) << (e ? e->text : "the run went to its end");
        EXPECT_EQ(notes.calls, c.cancel_at) << "notes taken after the cancel";
        if (c.listing_cut) {
            EXPECT_LT(entries_read, MANY) << "the listing was read to its end";
        } else {  // the first look at the primary, then its whole listing
            EXPECT_EQ(entries_read, MANY + 1) << "entries read";
        }
        EXPECT_EQ(fixture::tree_listing(dir + "\\P"), primary);
        EXPECT_EQ(fixture::tree_listing(dir + "\\S"), secondary);
        EXPECT_EQ(fixture::tree_listing(dir + "\\SC"), Listing());
        EXPECT_NE(fixture::read_file(dir + "\\log.txt").find("Cancelled!"), std::string::npos);
    }
    progress_set_noter(previous);
    fixture::remove_tree(base);
}

}  // namespace
