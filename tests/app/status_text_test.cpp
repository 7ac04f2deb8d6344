// The status line's text after a run: the counts, the size copied and the time, under the
// words of how the run ended.
#include <gtest/gtest.h>

#include "app/errors.h"
#include "app/main_window.h"
#include "engine/progress.h"
#include "engine/run.h"

// Runs a table of finished runs through main_window_status_text and compares the whole line each
// time, so wording, order and punctuation all count. The kind of run and the number of its error
// choose the sentence, and the counts and milliseconds fill it in. No run takes place: counts and
// errors are built by hand.
TEST(StatusText, TellsWhatTheRunDidAndHowItEnded)
{
    // The first four values appear in the text in this order: copied, moved to scrap, removed,
    // left alone. The size is in units of 1048576 bytes: 4404019 / 1048576 gives "4.2 MB", where a
    // million bytes would give 4.4.
    const ProgressCounts counts = {12, 3, 0, 1, 4404019, 0, 0};
    const ProgressCounts none = {};
    ErrorBlock cancelled = {ERR_CANCELLED, "Cancelled!"};
    ErrorBlock refused = {ERR_LOSS_REFUSED, "Nothing was deleted"};
    ErrorBlock incomplete = {ERR_MIRROR_INCOMPLETE, "Mirror incomplete"};
    // Number 0 gets the general "stopped by an error" wording, and the error's own text is not
    // expected in the line.
    ErrorBlock failed = {0, "Access is denied"};
    const struct {
        MainRun run;
        const ProgressCounts *counts;
        // Null means the run ended without an error. ERR_MIRROR_INCOMPLETE changes the words of a
        // Synchronise, but a Preview reads the same as with null.
        const ErrorBlock *result;
        // Shown in seconds, rounded to the nearest tenth: 260 gives 0.3, 3140 gives 3.1 and 20
        // gives 0.0.
        uint32_t ms;
        const char *text;
    } cases[] = {
        {MAIN_RUN_SYNCHRONISE, &counts, nullptr, 3140,
         "Synchronised: 12 copied, 3 moved to scrap, 0 removed, 1 left alone, 4.2 MB in 3.1 s"},
        {MAIN_RUN_SYNCHRONISE, &none, nullptr, 20, "Synchronised: 0 copied, 0 moved to scrap, 0 removed, "
                                    "0 left alone, 0 bytes in 0.0 s"},
        {MAIN_RUN_SYNCHRONISE, &counts, &cancelled, 400, "Cancelled after 12 copied, 3 moved to scrap, "
                                          "0 removed, 1 left alone, 4.2 MB in 0.4 s"},
        {MAIN_RUN_SYNCHRONISE, &none, &refused, 1000, "Stopped before deleting anything, after 0 copied, "
                                       "0 moved to scrap, 0 removed, 0 left alone, 0 bytes in 1.0 s"},
        {MAIN_RUN_SYNCHRONISE, &counts, &incomplete, 1000, "Synchronised, names left alone: 12 copied, 3 moved "
                                            "to scrap, 0 removed, 1 left alone, 4.2 MB in 1.0 s"},
        {MAIN_RUN_SYNCHRONISE, &counts, &failed, 1000, "Stopped by an error after 12 copied, 3 moved to scrap, "
                                        "0 removed, 1 left alone, 4.2 MB in 1.0 s"},
        {MAIN_RUN_COMPARE, &none, nullptr, 260, "Compared in 0.3 s: the report is open"},
        {MAIN_RUN_COMPARE, &none, &failed, 260, "Compare stopped by an error after 0.3 s"},
        {MAIN_RUN_PREVIEW, &counts, nullptr, 260, "Previewed in 0.3 s: 12 to copy, 3 to move to "
                                                  "scrap, 0 to remove, 1 to leave alone, 4.2 MB; "
                                                  "the report is open"},
        {MAIN_RUN_PREVIEW, &counts, &incomplete, 260, "Previewed in 0.3 s: 12 to copy, 3 to move "
                                                      "to scrap, 0 to remove, 1 to leave alone, "
                                                      "4.2 MB; the report is open"},
        {MAIN_RUN_PREVIEW, &none, &cancelled, 260, "Preview cancelled after 0.3 s"},
        {MAIN_RUN_PREVIEW, &none, &failed, 260, "Preview stopped by an error after 0.3 s: the "
                                                "report is open"},
    };
    for (const auto &c : cases) {
        char text[512];
        main_window_status_text(text, sizeof text, c.run, c.counts, c.result, c.ms);
        // A mismatch does not end the loop, so one pass reports every row that differs.
        EXPECT_STREQ(text, c.text);
    }
}
