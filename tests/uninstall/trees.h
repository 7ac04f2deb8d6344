// Fixture trees for the Uninstall tests, which name only their files: every directory above
// a listed object is added to the listing.
#ifndef TF_TESTS_UNINSTALL_TREES_H
#define TF_TESTS_UNINSTALL_TREES_H

#include "fixture.h"

inline fixture::Listing with_directories(const fixture::Listing &files)
{
    fixture::Listing all = files;
    for (const auto &item : files) {
        for (size_t cut = item.first.find('\\'); cut != std::string::npos;
             cut = item.first.find('\\', cut + 1))
            all.emplace(item.first.substr(0, cut), fixture::DIR_MARK);
    }
    return all;
}

inline void make_files(const std::string &root, const fixture::Listing &files)
{
    fixture::make_tree(root, with_directories(files));
}

#endif
