// Fixture helpers of the native engine tests, over POSIX calls: unique directories under the
// temporary directory, whole trees built, listed and removed, files written and read whole,
// and text split into CR LF lines. Paths are written as the engine writes them, with "\"
// between components ("\tmp\tf-faults-1-2\P"); each helper turns them into POSIX names.
#ifndef TF_TESTS_ENGINE_NATIVE_POSIX_FIXTURE_H
#define TF_TESTS_ENGINE_NATIVE_POSIX_FIXTURE_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/fixture/text_lines.h"

namespace fixture {

// 2020-01-01 00:00:12.34 UTC as a file time (100 ns units since 1601).
const uint64_t FIXTURE_FILETIME = 132223104123400000ULL;
// 2020 and 2021 as file times: the old and the new times the whole-run tests give their files.
const uint64_t OLD_TIME = 132223104000000000ULL;
const uint64_t NEW_TIME = 132539328000000000ULL;

// Relative path ("dir\file") -> contents; directories are "<dir>", objects that are neither
// files nor directories (FIFOs) "<special>".
typedef std::map<std::string, std::string> Listing;
extern const char DIR_MARK[];
extern const char SPECIAL_MARK[];

// The POSIX name of a path written with "\".
std::string native_path(const std::string &path);
// A path under the temporary directory that no other fixture of this process uses: the stem,
// the process id and a serial number. Nothing is created.
std::string unique_path(const std::string &stem);
bool make_directory(const std::string &path);
// Removes a file, or a directory with everything below it, read-only ones too; links are
// taken away themselves, never what they lead to.
void remove_tree(const std::string &path);
// Writes a file whole; time, a file time, becomes its last-write time unless it is 0.
void write_file(const std::string &path, const std::string &contents, uint64_t time = 0);
bool set_file_time(const std::string &path, uint64_t time);
std::string read_file(const std::string &path, const std::string &unreadable = "<missing>");
// Every object below root; a missing root lists as empty.
Listing tree_listing(const std::string &root);
// Builds the objects of a listing below root (created if missing), every file with the time.
void make_tree(const std::string &root, const Listing &contents, uint64_t time = FIXTURE_FILETIME);

// Readies the engine for whole runs: no ignore rules, the default time formats in UTC and
// the application's error texts known (registered once per process). False when the rules
// cannot be reset. engine_done gives the system's time zone back.
bool engine_ready(void);
void engine_done(void);

}  // namespace fixture

#endif
