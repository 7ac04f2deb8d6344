// A cancel inside one directory of thousands of entries: the note hook cancels at its n-th
// call, and the run stops within that directory's listing or merge, with the cancel as its
// result, the log naming it and nothing changed on either side, or within its deletion, which
// the next run finishes. The filing counts the entries its enumerations hand out, so a listing
// cut short shows in the count. And a cancel inside a directory copied whole never leaves it
// half made under its own name.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "toolkit/base/filing.h"
#include "engine/progress.h"
#include "engine/rules.h"
#include "engine/run.h"
#include "engine/tree.h"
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

// Names the system takes for one another though the program's own rule tells them apart:
// under Wine a long name also answers to its short alias, so that a copy to a name that is
// another's alias finds that other there already. The POSIX filing keeps every name apart;
// this one's new files take "VERYLO~1.TXT" for "verylongname.txt", as that file system does.
std::string folded(const std::string &name)
{
    std::string out;
    for (char c : name)
        out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return out == "VERYLONGNAME.TXT" ? "VERYLO~1.TXT" : out;
}

struct FoldSearch {
    std::string leaf;
    bool found;
};

ErrorBlock *fold_visit(void *context, const ObjectInfo *info, bool *stop)
{
    auto *search = static_cast<FoldSearch *>(context);
    *stop = search->found = folded(info->name) == folded(search->leaf);
    return nullptr;
}

const Filing folding_filing = [] {
    Filing f = *filing_system();
    f.copy_new = [](const char *source, const char *destination, const char *named) {
        std::string path = destination;
        size_t cut = path.rfind('\\');
        FoldSearch search = {path.substr(cut + 1), false};
        ErrorBlock *e = filing_system()->enumerate(path.substr(0, cut).c_str(), fold_visit, &search);
        if (!e && search.found)
            e = error_from_format(FS_ERROR_FILE_EXISTS, "The file exists: %s", named);
        return e ? e : filing_system()->copy_new(source, destination, named);
    };
    return f;
}();

// The note before the file of this name cancels.
std::string cancel_before;

ErrorBlock *cancelling_before(const char *path)
{
    std::string at = path ? path : "";
    bool here = at.size() >= cancel_before.size()
                && at.compare(at.size() - cancel_before.size(), cancel_before.size(), cancel_before) == 0;
    return !cancel_before.empty() && here ? error_from_format(CANCELLED, "Cancelled!") : nullptr;
}

TEST(CancelTest, DirectoryCopiedWholePastANameInTheWayNeverHasItsNameHalfMade)
{
    // "d" is copied whole; the alias finds the long name in its way and is left alone, and
    // the cancel comes at the file after it.
    const std::string named = "verylongname.txt";
    const std::string alias = "VERYLO~1.TXT";
    const std::string last = "\xC3\xBC.txt";
    std::string dir = fixture::unique_path("tf_cancel_twin_");
    ASSERT_TRUE(fixture::make_directory(dir));
    Listing primary = {{"one.txt", "1"}, {"d", fixture::DIR_MARK}, {"d\\a.txt", "a"},
                       {"d\\" + named, "named"}, {"d\\" + alias, "alias"}, {"d\\" + last, "last"}};
    fixture::make_tree(dir + "\\P", primary);
    fixture::make_tree(dir + "\\S", {{"one.txt", "1"}});
    ASSERT_EQ(rules_init(), nullptr);
    ProgressNoter previous = progress_set_noter(cancelling_before);
    strcpy(run_state.partials_key, "twins");
    const std::string twin_line = "leave:" + dir + "\\P\\d\\" + alias
                                  + " (another name in its directory differs from it only in case)";
    int32_t results[2];
    for (int pass = 0; pass < 2; pass++) {
        cancel_before = pass == 0 ? "\\d\\" + last : "";
        ::Run run;
        run_init(&run, &folding_filing, 0, 0);
        run.copiers = 1;  // as under Wine, where names fold: the filing's look and copy are one step
        ErrorBlock *e = run_lists(&run, (dir + "\\P").c_str(), (dir + "\\S").c_str(), "",
                                  (dir + "\\log" + std::to_string(pass) + ".txt").c_str());
        run_free(&run);
        results[pass] = e ? e->number : -1;
        std::string log = fixture::read_file(dir + "\\log" + std::to_string(pass) + ".txt");
        EXPECT_NE(log.find(twin_line), std::string::npos) << log;
        if (pass == 0) {
            // Only the working name holds the copy: a complete "d" or none.
            Listing secondary = fixture::tree_listing(dir + "\\S");
            EXPECT_EQ(secondary.count("d"), 0u);
            EXPECT_EQ(secondary.count("d\\a.txt"), 0u);
        }
    }
    run_state.partials_key[0] = 0;
    progress_set_noter(previous);
    EXPECT_EQ(results[0], CANCELLED);
    EXPECT_EQ(results[1], ERR_MIRROR_INCOMPLETE);
    // The next run takes the working copy away and copies "d" whole, but for the twin.
    Listing expected = primary;
    expected.erase("d\\" + alias);
    EXPECT_EQ(fixture::tree_listing(dir + "\\S"), expected);
    fixture::remove_tree(dir);
}

TEST(CancelTest, HugeDirectoryRemovedStopsAtTheNextNote)
{
    // The secondary's one large directory goes without a scrap directory; the cancel comes at
    // the second note of its deletion, and the next run deletes the rest.
    std::string dir = fixture::unique_path("tf_cancel_remove_");
    ASSERT_TRUE(fixture::make_directory(dir));
    Listing one = {{"one.txt", "1"}};
    fixture::make_tree(dir + "\\P", one);
    Listing secondary = one;
    secondary["big"] = fixture::DIR_MARK;
    for (const auto &file : many_files())
        secondary["big\\" + file.first] = file.second;
    fixture::make_tree(dir + "\\S", secondary);
    ASSERT_EQ(rules_init(), nullptr);
    ProgressNoter previous = progress_set_noter(cancelling_noter);
    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass == 0 ? "cancelled" : "the next run");
        notes = {pass == 0 ? 2 : 0, 0};
        ::Run run;
        run_init(&run, filing_system(), 0, 0);
        ErrorBlock *e = run_lists(&run, (dir + "\\P").c_str(), (dir + "\\S").c_str(), "",
                                  (dir + "\\log.txt").c_str());
        run_free(&run);
        Listing after = fixture::tree_listing(dir + "\\S");
        if (pass == 0) {
            EXPECT_EQ(e ? e->number : -1, CANCELLED) << (e ? e->text : "the run went to its end");
            EXPECT_EQ(notes.calls, 2) << "notes taken after the cancel";
            // Told of each entry before it goes: the note of the 512th stops the deletion there.
            EXPECT_EQ(after.size(), 2 + MANY - (2 * PROGRESS_NOTE_EVERY - 1));
            EXPECT_EQ(after.count("big"), 1u);
            EXPECT_NE(fixture::read_file(dir + "\\log.txt")
                          .find("leave:" + dir + "\\S\\big (its removal was cancelled part-way: the next "
                                "Synchronise removes the rest)\r\nerror:Cancelled!"),
                      std::string::npos)
                << fixture::read_file(dir + "\\log.txt");
        } else {
            EXPECT_EQ(e, nullptr) << e->text;
            EXPECT_EQ(after, one);
        }
    }
    progress_set_noter(previous);
    fixture::remove_tree(dir);
}

}  // namespace
