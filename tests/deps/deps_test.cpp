// scripts/install-deps against what the build, the program and the tests
// really use on this machine: each file the configure step found, each QML
// module the windows and the tests import, each program the tests, the
// scripts and the program start by name, each font family and C library
// locale the sources name and each Python module the test peers import is
// mapped to its Debian package, and a package that is
// neither listed, nor pulled in by a listed one, nor part of every Debian
// system fails the case that found it, by name. A machine that has more
// installed than the list (this one, any developer's) would otherwise pass
// every test while a fresh one could not even configure.
#include "deps/debian.h"
#include "support/programs.h"
#include "support/support.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using testsupport::runTool;

const std::string kSource = LUMACAST_SOURCE_DIR;
const std::string kBinary = LUMACAST_BINARY_DIR;

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string relative(const std::string& path)
{
    return startsWith(path, kSource + "/") ? path.substr(kSource.size() + 1) : path;
}

bool identChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Each place `word` stands in `text` as a word of its own (no letter, digit
// or underscore on either side).
std::vector<std::size_t> wordsAt(const std::string& text, const std::string& word)
{
    std::vector<std::size_t> out;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const bool before = at == 0 || !identChar(text[at - 1]);
        const bool after = at + word.size() >= text.size() || !identChar(text[at + word.size()]);
        if (before && after)
            out.push_back(at);
    }
    return out;
}

std::size_t skipBlanks(const std::string& text, std::size_t at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    return at;
}

// A dotted name (QtQuick.Controls, dbusmock.templates) at `at`; its end in *end.
std::string dottedNameAt(const std::string& text, std::size_t at, std::size_t* end)
{
    std::size_t stop = at;
    while (stop < text.size() && (identChar(text[stop]) || text[stop] == '.'))
        ++stop;
    *end = stop;
    return text.substr(at, stop - at);
}

// The first items of Python's lists and tuples, when they are strings that
// could be names of programs: ["Xvfb", "-displayfd", ...].
std::set<std::string> commandLiterals(const std::string& text)
{
    std::set<std::string> out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char quote = text[at];
        if (quote != '"' && quote != '\'')
            continue;
        std::size_t before = at;
        while (before > 0 && (text[before - 1] == ' ' || text[before - 1] == '\n'))
            --before;
        if (before == 0 || (text[before - 1] != '[' && text[before - 1] != '('))
            continue;
        std::size_t end = at + 1;
        while (end < text.size() && text[end] != quote && text[end] != '\n' &&
               (identChar(text[end]) || text[end] == '.' || text[end] == '+' || text[end] == '-'))
            ++end;
        if (end < text.size() && text[end] == quote && end > at + 1 && identChar(text[at + 1]))
            out.insert(text.substr(at + 1, end - at - 1));
    }
    return out;
}

bool ours(const std::string& path)
{
    return startsWith(path, kSource + "/") || startsWith(path, kBinary + "/") || path == kSource ||
           path == kBinary;
}

// The files of our tree below `folders` whose names end in one of `suffixes`
// (build trees left out, and this check's own sources, whose strings name
// what it looks for).
std::vector<std::string> sourceFiles(const std::vector<std::string>& folders, const std::vector<std::string>& suffixes)
{
    std::vector<std::string> out;
    for (const std::string& folder : folders) {
        const fs::path root = fs::path(kSource) / folder;
        if (!fs::exists(root))
            continue;
        for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
            if (it->is_directory() && (it->path().filename() == "build" || it->path().filename() == ".git" ||
                                       it->path() == fs::path(kSource) / "tests" / "deps")) {
                it.disable_recursion_pending();
                continue;
            }
            if (!it->is_regular_file())
                continue;
            const std::string name = it->path().string();
            for (const std::string& suffix : suffixes)
                if (endsWith(name, suffix)) {
                    out.push_back(name);
                    break;
                }
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The place of a program in the system's own folders, where Debian's
// packages put them (what a developer added to /usr/local or a PATH of
// their own is not what a fresh machine has).
std::string onPath(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return fs::exists(name) ? name : std::string();
    for (const char* dir : {"/usr/sbin", "/usr/bin", "/sbin", "/bin"}) {
        const std::string candidate = std::string(dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0 && fs::is_regular_file(candidate))
            return candidate;
    }
    return {};
}

// The packages scripts/install-deps installs (checkFresh: its group for
// scripts/check-fresh) and what they pull in, with the base system.
class Packages {
public:
    static const Packages& get()
    {
        static const Packages packages;
        return packages;
    }

    std::vector<std::string> listed, listedForCheckFresh, unknown, problems;
    std::set<std::string> covered, coveredForCheckFresh, base;

    bool covers(const std::string& package, bool checkFresh) const
    {
        return base.count(package) || (checkFresh ? coveredForCheckFresh : covered).count(package);
    }

private:
    Packages()
    {
        listed = listOf({});
        listedForCheckFresh = listOf({"--check-fresh"});
        for (const std::string& b : deps::baseSystem())
            base.insert(b);
        std::vector<std::string> roots(listed);
        roots.insert(roots.end(), base.begin(), base.end());
        covered = deps::pulledIn(roots, kBinary + "/tests/deps/closure.cache", &unknown);
        roots.insert(roots.end(), listedForCheckFresh.begin(), listedForCheckFresh.end());
        coveredForCheckFresh = deps::pulledIn(roots, kBinary + "/tests/deps/closure-check-fresh.cache", &unknown);
        std::sort(unknown.begin(), unknown.end());
        unknown.erase(std::unique(unknown.begin(), unknown.end()), unknown.end());
        if (covered.empty())
            problems.push_back("apt-cache depends gave nothing for the listed packages");
    }

    std::vector<std::string> listOf(const std::vector<std::string>& options)
    {
        std::vector<std::string> argv{kSource + "/scripts/install-deps"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back("--list");
        const testsupport::RunResult run = runTool(argv);
        if (run.exitCode != 0)
            problems.push_back("scripts/install-deps --list failed: " + run.err);
        std::vector<std::string> out;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty())
                out.push_back(line);
        return out;
    }
};

// Something found on this machine that a fresh one needs, by its file.
struct Finding {
    std::string path;  // the file (or folder) that must be there
    std::string why;   // who needs it and how it was found
    bool checkFresh = false;
};

// Maps each finding to its package; a failure for each package that the
// list does not cover, naming what needs it; a failure for each file no
// package has (installed by hand: a new machine would not have it).
void expectCovered(const std::vector<Finding>& findings)
{
    const Packages& packages = Packages::get();
    ASSERT_TRUE(packages.problems.empty()) << packages.problems.front();
    std::vector<std::string> paths;
    for (const Finding& f : findings)
        paths.push_back(f.path);
    const auto owners = deps::owners(paths);
    std::map<std::string, std::set<std::string>> missing;  // package -> why
    for (const Finding& f : findings) {
        const std::vector<std::string>& names = owners.at(f.path);
        if (names.empty()) {
            ADD_FAILURE() << f.path << " (" << f.why << ") belongs to no Debian package: installed by hand, "
                          << "it is not on a fresh machine";
            continue;
        }
        // A folder several packages share needs any one of them.
        if (std::any_of(names.begin(), names.end(),
                        [&](const std::string& p) { return packages.covers(p, f.checkFresh); }))
            continue;
        std::string key = names.front();
        for (std::size_t i = 1; i < names.size(); ++i)
            key += " or " + names[i];
        missing[key].insert(f.why + ": " + f.path);
    }
    for (const auto& [package, why] : missing) {
        std::string text;
        for (const std::string& w : why)
            text += "\n    " + w;
        ADD_FAILURE() << "package " << package
                      << " is neither in scripts/install-deps, nor pulled in by a package listed there, nor part "
                         "of every Debian system; needed for:"
                      << text;
    }
}

// ---- What the configure step found

struct CacheEntry {
    std::string name, type, value;
};

std::vector<CacheEntry> readCache(const std::string& path)
{
    // NAME:TYPE=VALUE, between comment lines (// and #)
    std::vector<CacheEntry> out;
    std::istringstream lines(readText(path));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#' || line[0] == '/')
            continue;
        const auto equals = line.find('=');
        const auto colon = line.find(':');
        if (equals == std::string::npos || colon == std::string::npos || colon > equals)
            continue;
        out.push_back({line.substr(0, colon), line.substr(colon + 1, equals - colon - 1), line.substr(equals + 1)});
    }
    return out;
}

// The caches of this build and of the other presets' builds beside it (the
// release build finds what only it needs, such as Google Benchmark).
std::vector<std::string> cacheFiles()
{
    std::vector<std::string> out{kBinary + "/CMakeCache.txt"};
    const fs::path parent = fs::path(kBinary).parent_path();
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(parent, error)) {
        const std::string cache = (entry.path() / "CMakeCache.txt").string();
        if (entry.path() == fs::path(kBinary) || !fs::exists(cache))
            continue;
        for (const CacheEntry& e : readCache(cache))
            if (e.name == "CMAKE_HOME_DIRECTORY" && e.value == kSource)
                out.push_back(cache);
    }
    return out;
}

TEST(Deps, WhatTheConfigureStepFoundComesFromListedPackages)
{
    std::vector<Finding> findings;
    std::set<std::string> modules;
    for (const std::string& cache : cacheFiles()) {
        const std::string where = relative(cache);
        for (const CacheEntry& e : readCache(cache)) {
            const std::string& v = e.value;
            if (e.name.rfind("__pkg_config_arguments_", 0) == 0) {
                std::stringstream items(v);
                for (std::string item; std::getline(items, item, ';');) {
                    static const std::set<std::string> keywords{"REQUIRED", "QUIET", "IMPORTED_TARGET", "GLOBAL",
                                                                "NO_CMAKE_PATH", "NO_CMAKE_ENVIRONMENT_PATH"};
                    item = item.substr(0, item.find_first_of("<>=! "));
                    if (!item.empty() && !keywords.count(item))
                        modules.insert(item);
                }
                continue;
            }
            const bool program = e.name == "CMAKE_COMMAND" || e.name == "CMAKE_CTEST_COMMAND" ||
                                 endsWith(e.name, "_COMPILER_LAUNCHER");
            if (program) {
                const std::string path = onPath(v);
                if (path.empty())
                    ADD_FAILURE() << e.name << " in " << where << " names " << v << ", which is not on PATH";
                else
                    findings.push_back({path, e.name + " in " + where});
                continue;
            }
            if (v.empty() || v[0] != '/' || endsWith(v, "-NOTFOUND") || ours(v))
                continue;
            if (e.type == "FILEPATH" && fs::is_regular_file(v)) {
                findings.push_back({v, e.name + " in " + where});
            } else if (endsWith(e.name, "_DIR") && fs::is_directory(v)) {
                // A package's CMake configuration: the package is the one with
                // its configuration file, not every one with a file in the folder.
                bool config = false;
                for (const auto& file : fs::directory_iterator(v)) {
                    const std::string name = file.path().filename().string();
                    if (endsWith(name, "Config.cmake") || endsWith(name, "-config.cmake")) {
                        findings.push_back({file.path().string(), e.name + " in " + where});
                        config = true;
                    }
                }
                if (!config)
                    findings.push_back({v, e.name + " in " + where});
            }
        }
    }
    ASSERT_FALSE(findings.empty()) << "nothing read from " << kBinary << "/CMakeCache.txt";
    if (!modules.empty()) {
        std::vector<std::string> argv{"pkg-config", "--path"};
        argv.insert(argv.end(), modules.begin(), modules.end());
        const testsupport::RunResult run = runTool(argv);
        EXPECT_EQ(run.exitCode, 0) << "pkg-config does not find all of the modules configure found: " << run.err;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty())
                findings.push_back({line, "pkg-config module " + fs::path(line).stem().string()});
    }
    expectCovered(findings);
}

// ---- QML modules

struct QmlImport {
    std::string module;
    int major = 0, minor = -1;
    std::string from;
};

std::vector<QmlImport> qmlImports(const std::string& text, const std::string& from)
{
    // "import QtQuick.Controls 2.15" (also in C++ strings and qmldir files,
    // ".import" in JavaScript) and a qmldir's "depends QtQuick 2.0". A
    // module name starts with a capital; a quoted import is a folder.
    std::vector<QmlImport> out;
    for (const char* keyword : {"import", "depends"}) {
        for (const std::size_t at : wordsAt(text, keyword)) {
            std::size_t p = skipBlanks(text, at + std::string(keyword).size());
            if (p >= text.size() || !std::isupper(static_cast<unsigned char>(text[p])))
                continue;
            QmlImport i;
            std::size_t end = p;
            i.module = dottedNameAt(text, p, &end);
            p = skipBlanks(text, end);
            if (p >= text.size() || !std::isdigit(static_cast<unsigned char>(text[p])))
                continue;
            std::size_t digits = p;
            while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])))
                ++digits;
            i.major = std::stoi(text.substr(p, digits - p));
            if (digits + 1 < text.size() && text[digits] == '.' && std::isdigit(static_cast<unsigned char>(text[digits + 1]))) {
                std::size_t minor = digits + 1;
                while (minor < text.size() && std::isdigit(static_cast<unsigned char>(text[minor])))
                    ++minor;
                i.minor = std::stoi(text.substr(digits + 1, minor - digits - 1));
            }
            i.from = from;
            out.push_back(i);
        }
    }
    return out;
}

// Where Qt looks for a module's qmldir: fully versioned, then by major
// version, then unversioned, each with the version on each part of the name.
std::string resolveQml(const std::string& qmlDir, const QmlImport& i)
{
    std::vector<std::string> parts;
    std::stringstream split(i.module);
    for (std::string p; std::getline(split, p, '.');)
        parts.push_back(p);
    std::vector<std::string> versions;
    if (i.minor >= 0)
        versions.push_back("." + std::to_string(i.major) + "." + std::to_string(i.minor));
    versions.push_back("." + std::to_string(i.major));
    versions.push_back("");
    for (const std::string& version : versions) {
        for (std::size_t last = parts.size(); last-- > 0;) {
            std::string path = qmlDir;
            for (std::size_t k = 0; k < parts.size(); ++k) {
                path += "/" + parts[k];
                if (k == last)
                    path += version;
            }
            if (fs::exists(path + "/qmldir"))
                return path;
            if (version.empty())
                break;
        }
    }
    return {};
}

// The URIs our own code registers types under (qmlRegisterType<T>("uri", ...)).
std::set<std::string> ourQmlModules()
{
    std::set<std::string> out;
    for (const std::string& file : sourceFiles({"src", "tests"}, {".cpp", ".h"})) {
        const std::string text = readText(file);
        for (std::size_t at = text.find("qmlRegister"); at != std::string::npos; at = text.find("qmlRegister", at + 1)) {
            std::size_t p = at;
            while (p < text.size() && identChar(text[p]))
                ++p;
            if (p < text.size() && text[p] == '<')
                p = text.find('>', p);
            if (p == std::string::npos)
                break;
            p = text.find_first_not_of(" \t\n>", p);
            if (p == std::string::npos || text[p] != '(')
                continue;
            p = text.find_first_not_of(" \t\n", p + 1);
            if (p == std::string::npos || text[p] != '"')
                continue;
            const auto end = text.find('"', p + 1);
            if (end != std::string::npos)
                out.insert(text.substr(p + 1, end - p - 1));
        }
    }
    for (const std::string& file : sourceFiles({"src", "tests"}, {"qmldir"})) {
        std::istringstream lines(readText(file));
        for (std::string line; std::getline(lines, line);)
            if (startsWith(line, "module "))
                out.insert(line.substr(7));
    }
    return out;
}

TEST(Deps, QmlModulesImportedComeFromListedPackages)
{
    const std::string qmlDir = LUMACAST_QT_QML_DIR;
    ASSERT_TRUE(fs::is_directory(qmlDir)) << "Qt's QML folder " << qmlDir;
    const std::set<std::string> ourModules = ourQmlModules();
    std::vector<QmlImport> queue;
    for (const std::string& file : sourceFiles({"src", "tests"}, {".qml", ".js", ".cpp", ".h"}))
        for (const QmlImport& i : qmlImports(readText(file), relative(file)))
            queue.push_back(i);
    ASSERT_FALSE(queue.empty());
    std::vector<Finding> findings;
    std::set<std::string> seen;
    // A module's own QML imports others (QtQuick.Dialogs' file dialog needs
    // QtQuick.Controls 1 and QtQuick.Layouts), which the packages do not
    // always depend on: followed through Qt's folder.
    while (!queue.empty()) {
        const QmlImport i = queue.back();
        queue.pop_back();
        if (ourModules.count(i.module) || i.module == "QtQml" || i.module == "QML")
            continue;  // ours, or built into the QML engine
        const std::string key = i.module + " " + std::to_string(i.major);
        if (!seen.insert(key).second)
            continue;
        const std::string dir = resolveQml(qmlDir, i);
        if (dir.empty()) {
            ADD_FAILURE() << "QML module " << i.module << " " << i.major << " (imported by " << i.from
                          << ") is not installed: which Debian package has it? (qml-module-...)";
            continue;
        }
        findings.push_back({dir + "/qmldir", "QML module " + i.module + " " + std::to_string(i.major) +
                                                 ", imported by " + i.from});
        // What the module needs: its qmldir's depends and the imports of
        // its own files (subfolders hold styles and designer files, loaded
        // only on request).
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string name = entry.path().string();
            if (!entry.is_regular_file() || !(endsWith(name, ".qml") || endsWith(name, ".js") || endsWith(name, "/qmldir")))
                continue;
            for (QmlImport inner : qmlImports(readText(name), i.module + " (" + name + ")")) {
                // QtQuick.Controls.impl: types the module's own plug-in registers
                if (startsWith(inner.module, i.module + "."))
                    continue;
                queue.push_back(inner);
            }
        }
    }
    expectCovered(findings);
}

// ---- Programs started by name

TEST(Deps, ProgramListReads)
{
    const testsupport::ProgramList& list = testsupport::programList();
    for (const std::string& problem : list.problems)
        ADD_FAILURE() << testsupport::programListPath() << ": " << problem;
    EXPECT_GT(list.programs.size(), 20u);
    for (const testsupport::SelfStarter& s : list.selfStarters) {
        EXPECT_TRUE(fs::exists(kSource + "/" + s.path)) << s.path << " is in the list of sources that start programs";
        for (const std::string& name : s.programs) {
            if (name == "*")
                continue;
            EXPECT_TRUE(list.find(name)) << s.path << " starts " << name << ", which the list does not name";
        }
    }
}

TEST(Deps, ListedProgramsComeFromListedPackages)
{
    const Packages& packages = Packages::get();
    ASSERT_TRUE(packages.problems.empty()) << packages.problems.front();
    std::vector<Finding> findings;
    std::map<std::string, const testsupport::ListedProgram*> byPath;
    for (const testsupport::ListedProgram& program : testsupport::programList().programs) {
        if (program.package == "-")
            continue;
        const std::string path = onPath(program.name);
        if (path.empty()) {
            // Not here: what the list says must still be installed by the list.
            if (!packages.covers(program.package, program.checkFreshOnly)) {
                ADD_FAILURE() << "package " << program.package << " (for " << program.name
                              << ", started by name) is neither in scripts/install-deps, nor pulled in by a "
                                 "package listed there, nor part of every Debian system";
            } else if (!program.checkFreshOnly) {
                ADD_FAILURE() << program.name << " is not on this machine although its package " << program.package
                              << " is listed: run scripts/install-deps, or correct its package in "
                              << testsupport::programListPath();
            }
            continue;
        }
        // Both the name and what it leads to (qtchooser's lupdate is a link
        // to Qt's own).
        findings.push_back({path, program.name + ", started by name", program.checkFreshOnly});
        std::string target = fs::canonical(path).string();
        // qtchooser runs Qt 5's program of that name
        if (endsWith(target, "/qtchooser") && fs::exists("/usr/lib/qt5/bin/" + program.name))
            target = "/usr/lib/qt5/bin/" + program.name;
        if (target != path && startsWith(target, "/usr/"))
            findings.push_back({target, program.name + ", started by name", program.checkFreshOnly});
        byPath[path] = &program;
        byPath[target] = &program;
    }
    // The list's package must have the program or what its name leads to,
    // so that the list can name the package where the program is missing.
    std::vector<std::string> paths;
    for (const auto& entry : byPath)
        paths.push_back(entry.first);
    std::map<const testsupport::ListedProgram*, std::set<std::string>> found;
    for (const auto& [path, names] : deps::owners(paths))
        found[byPath.at(path)].insert(names.begin(), names.end());
    for (const auto& [program, names] : found) {
        if (!names.empty() && !names.count(program->package))
            ADD_FAILURE() << testsupport::programListPath() << " says " << program->name << " comes from "
                          << program->package << ", but here it comes from " << *names.begin();
    }
    expectCovered(findings);
}

// Names a script starts that the list must have.
void expectListed(const std::vector<std::string>& names, const std::string& where)
{
    const testsupport::ProgramList& list = testsupport::programList();
    for (const std::string& name : names)
        if (!list.find(name) && !(onPath(name).size() && ours(onPath(name))))
            ADD_FAILURE() << where << " starts \"" << name << "\", which " << testsupport::programListPath()
                          << " does not name (with its Debian package)";
}

TEST(Deps, ProgramsTheScriptsStartAreListed)
{
    const std::vector<std::string> scripts = sourceFiles({"scripts"}, {""});
    ASSERT_FALSE(scripts.empty());
    for (const std::string& script : scripts) {
        const std::string text = readText(script);
        if (!startsWith(text, "#!") || text.substr(0, text.find('\n')).find("sh") == std::string::npos)
            continue;
        const std::vector<std::string> commands = testsupport::shellCommands(text);
        EXPECT_FALSE(commands.empty()) << relative(script) << " starts nothing?";
        expectListed(commands, relative(script));
        // Arguments of the script's functions that run their arguments
        // ("step build cmake ..."): programs when they are on PATH.
        std::vector<std::string> maybe;
        for (const std::string& name : testsupport::shellFunctionArguments(text))
            if (!onPath(name).empty())
                maybe.push_back(name);
        expectListed(maybe, relative(script));
    }
}

TEST(Deps, ProgramsTheTestCommandsStartComeFromListedPackages)
{
    // ctest's own list: the programs (and programs passed as arguments, such
    // as lupdate) of the tests that are not GoogleTest programs of ours.
    const testsupport::RunResult run =
        runTool({CMAKE_CTEST_COMMAND, "--test-dir", kBinary, "--show-only=json-v1"}, std::chrono::seconds(60));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string error;
    std::istringstream in(run.out);
    ASSERT_TRUE(Json::parseFromStream(builder, in, &root, &error)) << error;
    std::map<std::string, std::string> programs;  // path -> a test that runs it
    for (const Json::Value& test : root["tests"]) {
        const Json::Value& command = test["command"];
        for (Json::ArrayIndex k = 0; k < command.size(); ++k) {
            const std::string word = command[k].asString();
            if (word.empty() || word[0] != '/' || ours(word) || !fs::is_regular_file(word) ||
                ::access(word.c_str(), X_OK) != 0)
                continue;
            programs.emplace(word, test["name"].asString());
        }
    }
    std::vector<Finding> findings;
    for (const auto& [path, test] : programs)
        findings.push_back({path, "started by the test " + test});
    if (findings.empty())
        GTEST_SKIP() << "no test command starts a program of the system";
    expectCovered(findings);
}

// How a source starts a process without tests/support.
bool startsProcesses(const std::string& path, const std::string& text)
{
    auto called = [&](const std::string& name, bool member) {
        for (const std::size_t at : wordsAt(text, name)) {
            const std::size_t p = skipBlanks(text, at + name.size());
            if (p >= text.size() || text[p] != '(')
                continue;
            // QLocale::system(), object.system(): not the C library's
            if (!member && at > 0 && (text[at - 1] == ':' || text[at - 1] == '.' || text[at - 1] == '>') &&
                text.compare(at >= 5 ? at - 5 : 0, 5, "std::") != 0)
                continue;
            return true;
        }
        return false;
    };
    if (endsWith(path, ".py")) {
        if (!wordsAt(text, "subprocess").empty() || text.find("create_subprocess_") != std::string::npos)
            return true;
        for (const char* f : {"os.system", "os.popen", "os.exec", "os.spawn", "os.posix_spawn"})
            if (text.find(f) != std::string::npos)
                return true;
        return false;
    }
    if (!wordsAt(text, "QProcess").empty())
        return true;
    for (const char* f : {"posix_spawn", "posix_spawnp", "execl", "execlp", "execle", "execv", "execvp", "execve",
                          "execvpe", "fexecve", "popen"})
        if (called(f, true))
            return true;
    return called("system", false);
}

TEST(Deps, SourcesThatStartProgramsThemselvesAreListed)
{
    const testsupport::ProgramList& list = testsupport::programList();
    std::map<std::string, const testsupport::SelfStarter*> declared;
    for (const testsupport::SelfStarter& s : list.selfStarters)
        declared[s.path] = &s;
    std::set<std::string> found;
    for (const std::string& file : sourceFiles({"src", "tests", "bench", "fuzz"}, {".cpp", ".h", ".cc", ".py"})) {
        const std::string text = readText(file);
        const std::string path = relative(file);
        if (!startsProcesses(path, text))
            continue;
        found.insert(path);
        const auto entry = declared.find(path);
        if (entry == declared.end()) {
            ADD_FAILURE() << path << " starts processes without tests/support: add it to "
                          << testsupport::programListPath() << " (\"@ " << path
                          << " program...\") with the programs it starts";
            continue;
        }
        const std::vector<std::string>& names = entry->second->programs;
        if (std::find(names.begin(), names.end(), "*") != names.end())
            continue;
        // A Python list or tuple that starts with a program's name is a
        // command line: the program must be among those given for the file.
        if (!endsWith(path, ".py"))
            continue;
        for (const std::string& name : commandLiterals(text)) {
            const std::string where = onPath(name);
            if (where.empty() || ours(where) || std::find(names.begin(), names.end(), name) != names.end())
                continue;
            ADD_FAILURE() << path << " names the program \"" << name << "\", which its line in "
                          << testsupport::programListPath() << " does not give";
        }
    }
    for (const auto& [path, entry] : declared)
        EXPECT_TRUE(found.count(path)) << path << " is listed as starting programs itself, but it starts none";
}

// ---- Fonts

// A string that names a font family ("Noto Sans CJK JP", "DejaVu Sans"):
// capitalised words, one of them Sans, Serif or Mono.
bool fontFamilyName(const std::string& text)
{
    std::istringstream split(text);
    std::vector<std::string> words;
    for (std::string w; split >> w;)
        words.push_back(w);
    if (words.size() < 2 || words.size() > 6 || text.find("  ") != std::string::npos)
        return false;
    bool kind = false;
    for (const std::string& w : words) {
        if (!std::isupper(static_cast<unsigned char>(w[0])) ||
            !std::all_of(w.begin(), w.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
            return false;
        kind = kind || w == "Sans" || w == "Serif" || w == "Mono";
    }
    return kind;
}

TEST(Deps, FontFamiliesTheSourcesNameComeFromListedPackages)
{
    // family -> where it is named
    std::map<std::string, std::string> families;
    for (const std::string& file : sourceFiles({"src", "tests"}, {".cpp", ".h", ".qml"})) {
        const std::string text = readText(file);
        for (std::size_t at = text.find('"'); at != std::string::npos; at = text.find('"', at + 1)) {
            const auto end = text.find_first_of("\"\n", at + 1);
            if (end == std::string::npos || text[end] != '"')
                continue;
            const std::string literal = text.substr(at + 1, end - at - 1);
            if (fontFamilyName(literal))
                families.emplace(literal, relative(file));
            at = end;
        }
    }
    ASSERT_FALSE(families.empty()) << "the program names no font families any more?";
    std::vector<Finding> findings;
    for (const auto& [family, where] : families) {
        // fontconfig's choice for the name: the family itself when it is
        // installed, a stand-in when not.
        const testsupport::RunResult match = runTool({"fc-match", "-f", "%{family}\\n%{file}", family});
        ASSERT_EQ(match.exitCode, 0) << match.err;
        const std::string names = match.out.substr(0, match.out.find('\n'));
        const std::string file = match.out.substr(match.out.find('\n') + 1);
        std::vector<std::string> given;
        std::stringstream split(names);
        for (std::string name; std::getline(split, name, ',');)
            given.push_back(name);
        if (std::find(given.begin(), given.end(), family) == given.end()) {
            ADD_FAILURE() << "the font family \"" << family << "\" (named in " << where
                          << ") is not installed: fontconfig gives " << names << " instead";
            continue;
        }
        findings.push_back({file, "font family " + family + ", named in " + where});
    }
    expectCovered(findings);
}

// ---- Locales of the C library

TEST(Deps, LocalesTheTestsNameComeFromListedPackages)
{
    // "de_DE.UTF-8" in a test: the C library's locale (gettext, setlocale)
    // must be there, not only Qt's idea of it.
    std::map<std::string, std::string> locales;  // as the C library names it -> where
    for (const std::string& file : sourceFiles({"tests", "src"}, {".cpp", ".h", ".py"})) {
        const std::string text = readText(file);
        for (const char* suffix : {".UTF-8", ".utf8"}) {
            for (std::size_t at = text.find(suffix); at != std::string::npos; at = text.find(suffix, at + 1)) {
                if (at < 5 || text[at - 3] != '_' || !std::islower(static_cast<unsigned char>(text[at - 5])) ||
                    !std::islower(static_cast<unsigned char>(text[at - 4])) ||
                    !std::isupper(static_cast<unsigned char>(text[at - 2])) ||
                    !std::isupper(static_cast<unsigned char>(text[at - 1])) ||
                    (at > 5 && identChar(text[at - 6])))
                    continue;
                locales.emplace(text.substr(at - 5, 5) + ".utf8", relative(file));
            }
        }
    }
    locales.erase("C.utf8");
    if (locales.empty())
        GTEST_SKIP() << "no test names a locale";
    std::vector<Finding> findings;
    for (const auto& [name, where] : locales) {
        const std::string folder = "/usr/lib/locale/" + name;
        if (!fs::is_directory(folder)) {
            ADD_FAILURE() << "the locale " << name << " (named in " << where
                          << ") is not installed as a package's (locales-all has every locale built)";
            continue;
        }
        findings.push_back({folder + "/LC_CTYPE", "locale " + name + ", named in " + where});
    }
    expectCovered(findings);
}

// ---- Python modules of the test peers

TEST(Deps, PythonModulesTheTestsImportComeFromListedPackages)
{
    // module -> where; and the folders of our own scripts (their own modules)
    std::map<std::string, std::string> modules;
    std::set<std::string> ownFolders;
    for (const std::string& file : sourceFiles({"tests", "scripts", "bench"}, {".py"})) {
        ownFolders.insert(fs::path(file).parent_path().string());
        std::istringstream lines(readText(file));
        for (std::string line; std::getline(lines, line);) {
            // "import a, b.c as d" and "from a.b import c"
            const std::size_t p = skipBlanks(line, 0);
            std::string names;
            if (line.compare(p, 7, "import ") == 0) {
                names = line.substr(p + 7);
            } else if (line.compare(p, 5, "from ") == 0) {
                std::size_t end = 0;
                names = dottedNameAt(line, skipBlanks(line, p + 5), &end);
            } else {
                continue;
            }
            std::stringstream split(names);
            for (std::string name; std::getline(split, name, ',');) {
                std::size_t end = 0;
                name = dottedNameAt(name, skipBlanks(name, 0), &end);
                if (!name.empty())
                    modules.emplace(name, relative(file));
            }
        }
    }
    // Python run from C++: "-m", "module" and "import module" in its strings.
    for (const std::string& file : sourceFiles({"tests", "bench"}, {".cpp", ".h"})) {
        const std::string text = readText(file);
        if (text.find("python3") == std::string::npos)
            continue;
        for (std::size_t at = text.find("\"-m\","); at != std::string::npos; at = text.find("\"-m\",", at + 1)) {
            const std::size_t p = text.find_first_not_of(" \t\n", at + 5);
            std::size_t end = 0;
            if (p == std::string::npos || text[p] != '"')
                continue;
            if (const std::string name = dottedNameAt(text, p + 1, &end); !name.empty())
                modules.emplace(name, relative(file));
        }
        for (std::size_t at = text.find("\"import "); at != std::string::npos; at = text.find("\"import ", at + 1)) {
            std::size_t end = 0;
            const std::string name = dottedNameAt(text, at + 8, &end);
            if (!name.empty() && std::islower(static_cast<unsigned char>(name[0])))
                modules.emplace(name, relative(file));
        }
    }
    ASSERT_FALSE(modules.empty());
    // Where Debian's Python finds each (the first line of output per module).
    std::vector<std::string> argv{"/usr/bin/python3", "-c",
                                  "import importlib.util, sys\n"
                                  "for name in sys.argv[1:]:\n"
                                  "    try:\n"
                                  "        found = importlib.util.find_spec(name)\n"
                                  "        print(found.origin if found and found.origin else '-')\n"
                                  "    except Exception:\n"
                                  "        print('-')\n"};
    for (const auto& [name, where] : modules)
        argv.push_back(name);
    std::map<std::string, std::string> env;
    env["PYTHONDONTWRITEBYTECODE"] = "1";
    const testsupport::RunResult run = runTool(argv, std::chrono::seconds(60), env);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::istringstream lines(run.out);
    std::vector<Finding> findings;
    for (const auto& [name, where] : modules) {
        std::string origin;
        std::getline(lines, origin);
        if (origin == "built-in" || origin == "frozen")
            continue;
        if (origin == "-" || origin.empty()) {
            const std::string top = name.substr(0, name.find('.'));
            const bool own = std::any_of(ownFolders.begin(), ownFolders.end(), [&](const std::string& folder) {
                return fs::exists(folder + "/" + top + ".py") || fs::exists(folder + "/" + top);
            });
            if (!own)
                ADD_FAILURE() << "Python module " << name << " (imported by " << where
                              << ") is not installed for /usr/bin/python3: which Debian package has it? "
                                 "(python3-...)";
            continue;
        }
        if (!ours(origin))
            findings.push_back({origin, "Python module " + name + ", imported by " + where});
    }
    expectCovered(findings);
}

TEST(Deps, EveryListedPackageIsKnownToApt)
{
    const Packages& packages = Packages::get();
    ASSERT_TRUE(packages.problems.empty()) << packages.problems.front();
    for (const std::string& name : packages.unknown)
        if (std::find(packages.listed.begin(), packages.listed.end(), name) != packages.listed.end() ||
            std::find(packages.listedForCheckFresh.begin(), packages.listedForCheckFresh.end(), name) !=
                packages.listedForCheckFresh.end())
            ADD_FAILURE() << "scripts/install-deps lists " << name << ", which apt does not know";
}

}  // namespace
