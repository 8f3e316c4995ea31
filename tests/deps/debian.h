#pragma once
// What the deps test asks Debian's package tools: which package owns a file
// (dpkg -S), which packages a list pulls in (apt-cache depends --recurse,
// Depends and PreDepends only), which belong to every Debian system.
#include <map>
#include <set>
#include <string>
#include <vector>

namespace deps {

// The packages owning each path (several for a shared folder; none when no
// package has it). Asked in one dpkg-query call; a path is also tried by its
// twin across the merged /usr (/bin and /usr/bin) and by the file it links
// to (alternatives such as /usr/bin/convert).
std::map<std::string, std::vector<std::string>> owners(const std::vector<std::string>& paths);

// The packages installing `roots` brings onto a system: the roots and, over
// and over, their Depends and PreDepends. Of alternatives ("a | b") only the
// first counts, as apt takes it when nothing else decides; a virtual package
// counts as each package that provides it. An answer is kept in `cacheFile`
// and used again while the roots and the package lists (dpkg's status, apt's
// lists) are the same. *unknown gets the roots apt does not know.
std::set<std::string> pulledIn(const std::vector<std::string>& roots, const std::string& cacheFile,
                               std::vector<std::string>* unknown);

// The installed packages every Debian system has: Essential, or of
// Priority required (what debootstrap --variant=minbase installs).
std::vector<std::string> baseSystem();

// Parses the output of apt-cache depends --recurse into the closure from
// `roots` (see pulledIn); for the tests of the parsing.
std::set<std::string> closureOf(const std::string& aptCacheOutput, const std::vector<std::string>& roots);

}  // namespace deps
