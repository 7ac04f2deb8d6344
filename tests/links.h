// Links for the tests of the code that must leave them alone: Unix symbolic links made from
// a test running under Wine, shell shortcut files, and the removal of a fixture tree that
// holds links, which the tests' own Win32 clean-up would follow into the targets.
#ifndef TF_TESTS_LINKS_H
#define TF_TESTS_LINKS_H

#include "fixture.h"

namespace links {

inline bool make_symlink(const std::string &target, const std::string &link)
{
    return fixture::make_symlink(target, link);
}

inline bool remove_tree(const std::string &path)
{
    return fixture::remove_tree_unix(path);
}

inline bool make_shortcut(const std::string &link, const std::string &target)
{
    return fixture::make_shortcut(link, target);
}

}  // namespace links

#endif
