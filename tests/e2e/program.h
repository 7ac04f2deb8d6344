// What the end-to-end tests need around the real program: starting Twinfolds.exe and waiting
// for it while answering its message boxes, fixture trees and their listings, and the
// program's stored settings in the registry.
#ifndef TF_TESTS_E2E_PROGRAM_H
#define TF_TESTS_E2E_PROGRAM_H

#include "fixture.h"

#include <map>
#include <ostream>
#include <string>
#include <vector>

struct ProgramRun {
    bool finished;                   // false: still running after the time limit, then ended
    unsigned long exit_code;
    std::vector<std::string> boxes;  // the texts of the message boxes it showed, in order
    std::string output;              // what it wrote to its standard output, when asked for
};

// Runs the program with the arguments, each quoted, and dismisses every message box it
// opens with OK after reading its text. With output_file, its standard output goes to that
// file and is read into the result.
ProgramRun program_run(const std::vector<std::string> &arguments, const std::string &output_file = "");

// The fixture helpers the tests compare trees and files with.
using fixture::DIR_MARK;
using fixture::exists;
using fixture::Listing;
using fixture::listing_of;
using fixture::make_tree;
using fixture::read_file;
using fixture::remove_tree;

// The lines of a log file; the date and time after "Twinfolds at " read as "<now>". Every
// line must end with CR LF.
std::vector<std::string> log_lines(const std::string &path);

// The stored settings: value name -> text, from the program's registry key.
std::map<std::string, std::string> stored_settings(void);
// A stored value as the registry holds it: its type and its bytes.
struct RawSetting {
    unsigned long type;
    std::string data;
    bool operator==(const RawSetting &other) const
    {
        return type == other.type && data == other.data;
    }
};
std::ostream &operator<<(std::ostream &out, const RawSetting &setting);
// Every value under the program's settings key, of any type and size.
std::map<std::string, RawSetting> stored_raw_settings(void);
// Deletes the program's stored settings and then its registry key, unless a record of partial
// copies is left in it; the tests run in the build tree's own Wine prefix.
void forget_settings(void);
// Stores one value under the program's settings key as it is, with the given registry type,
// the way a user or another program might have left it.
void store_raw_setting(const std::string &name, unsigned long type, const std::string &data);

#endif
