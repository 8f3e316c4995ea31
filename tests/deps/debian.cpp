/*
 * Runs dpkg-query and apt-cache as child processes and turns their text output into maps, sets and
 * lists of package names. The longest path is pulledIn: it answers from its cache file if the key
 * there still fits, and otherwise runs apt-cache, lets closureOf parse and walk the output, and
 * saves the result. closureOf itself works on text alone and starts no process. Architecture
 * suffixes are cut from the names parsed, so the results of the functions can be compared with
 * each other.
 */
#include "deps/debian.h"

#include "support/peer_process.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace deps {

namespace {

namespace fs = std::filesystem;

// "libc6:amd64" becomes "libc6"; a name without a colon comes back unchanged.
std::string withoutArch(std::string name)
{
    const auto colon = name.find(':');
    if (colon != std::string::npos)
        name.erase(colon);
    return name;
}

std::string trim(const std::string& text)
{
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The names dpkg may know a path by: itself, its twin across the merged
// /usr, the file it resolves to, and that file's twin.
std::vector<std::string> spellings(const std::string& path)
{
    // The path itself stays first, because owners takes the first spelling that has an owner. The
    // twin of "/bin/ls" is "/usr/bin/ls"; the other way round, substr(4) cuts "/usr". A path such
    // as "/etc/hosts" has no twin.
    std::vector<std::string> out{path};
    auto twin = [](const std::string& p) -> std::string {
        for (const char* top : {"/bin/", "/sbin/", "/lib/", "/lib64/"}) {
            if (startsWith(p, top))
                return "/usr" + p;
            if (startsWith(p, std::string("/usr") + top))
                return p.substr(4);
        }
        return {};
    };
    if (const std::string t = twin(path); !t.empty())
        out.push_back(t);
    std::error_code error;
    // With the error code a missing file doesn't throw; it just adds no further spellings.
    const fs::path resolved = fs::canonical(path, error);
    if (!error && resolved.string() != path) {
        out.push_back(resolved.string());
        if (const std::string t = twin(resolved.string()); !t.empty())
            out.push_back(t);
    }
    return out;
}

// A missing file gets a stamp too, so its appearing later changes the cache key just as a new time
// or size does.
std::string fileStamp(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return path + ":none";
    return path + ":" + std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + ":" +
           std::to_string(info.st_size);
}

// One way to meet a dependency. A virtual package, printed as <name>, is met by its providers; a
// Group holds the alternatives of a single dependency.
struct Alternative {
    std::string name;
    bool isVirtual = false;
    std::vector<std::string> providers;
};
using Group = std::vector<Alternative>;

}  // namespace

std::map<std::string, std::vector<std::string>> owners(const std::vector<std::string>& paths)
{
    std::map<std::string, std::vector<std::string>> result;
    std::vector<std::string> argv{"dpkg-query", "-S"};
    std::map<std::string, std::vector<std::string>> asked;  // path -> its spellings
    // Paths may share spellings, for example /bin/ls and /usr/bin/ls; each is passed to dpkg once.
    std::set<std::string> unique;
    for (const std::string& path : paths) {
        // Creates the entry, so a path without an owner is still in the result, with an empty
        // list.
        result[path];
        asked[path] = spellings(path);
        for (const std::string& s : asked[path])
            if (unique.insert(s).second)
                argv.push_back(s);
    }
    if (argv.size() == 2)
        return result;
    // The exit code is not checked: dpkg-query -S reports failure as soon as one pattern matches
    // nothing, which is normal with several spellings per path.
    const testsupport::RunResult run = testsupport::runTool(argv, std::chrono::seconds(120));
    std::map<std::string, std::vector<std::string>> byPath;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        // These lines also contain ": /" and would otherwise be read as naming an owner.
        if (startsWith(line, "diversion "))
            continue;
        // In "libc6:amd64, libc6:i386: /usr/lib" the first colon belongs to an architecture, so
        // the split looks for ": /". Adding 2 keeps the slash with the path.
        const auto split = line.find(": /");
        if (split == std::string::npos)
            continue;
        const std::string path = line.substr(split + 2);
        std::istringstream names(line.substr(0, split));
        for (std::string name; std::getline(names, name, ',');)
            byPath[path].push_back(withoutArch(trim(name)));
    }
    for (const auto& [path, tried] : asked) {
        for (const std::string& s : tried) {
            const auto found = byPath.find(s);
            if (found != byPath.end()) {
                result[path] = found->second;
                break;
            }
        }
    }
    return result;
}

std::set<std::string> closureOf(const std::string& aptCacheOutput, const std::vector<std::string>& roots)
{
    // package -> its groups of alternatives
    std::map<std::string, std::vector<Group>> graph;
    std::istringstream lines(aptCacheOutput);
    // Both pointers reach into graph. Adding packages to a std::map doesn't move existing entries,
    // so groups stays valid; last is set anew after each push_back, which may move the
    // alternatives.
    std::vector<Group>* groups = nullptr;
    Alternative* last = nullptr;
    bool continues = false;  // the previous line was "|Depends": an alternative follows
    for (std::string line; std::getline(lines, line);) {
        if (line.empty())
            continue;
        if (line[0] != ' ') {
            groups = &graph[withoutArch(trim(line))];
            last = nullptr;
            continues = false;
            continue;
        }
        if (!groups)
            continue;
        const std::string body = trim(line);
        const bool alternative = body[0] == '|';
        const std::string field = alternative ? body.substr(1) : body;
        // A provider with an architecture, such as "foo:i386", has no space after its colon and so
        // still counts as a provider line.
        const auto colon = field.find(": ");
        if (colon == std::string::npos) {
            // "    provider" under the line before
            if (last)
                last->providers.push_back(withoutArch(body));
            continue;
        }
        const std::string kind = field.substr(0, colon);
        // Clearing last keeps the provider lines under a skipped field from being added to an
        // earlier dependency.
        if (kind != "Depends" && kind != "PreDepends") {
            last = nullptr;
            continue;
        }
        std::string target = trim(field.substr(colon + 2));
        Alternative a;
        if (!target.empty() && target.front() == '<' && target.back() == '>') {
            a.isVirtual = true;
            target = target.substr(1, target.size() - 2);
        }
        a.name = withoutArch(target);
        // "|Depends: a" followed by "Depends: b" gives one group {a, b}: the bar on the first line
        // keeps the second from opening a new group.
        if (!continues)
            groups->emplace_back();
        groups->back().push_back(a);
        last = &groups->back().back();
        continues = alternative;
    }

    std::set<std::string> closure;
    std::vector<std::string> queue;
    // A name is queued only when it is new to the closure, so packages that depend on each other
    // don't loop forever.
    auto add = [&](const std::string& name) {
        if (closure.insert(name).second)
            queue.push_back(name);
    };
    for (const std::string& root : roots)
        add(root);
    while (!queue.empty()) {
        const std::string name = queue.back();
        queue.pop_back();
        // A name without a block of its own stays in the closure but leads no further.
        const auto node = graph.find(name);
        if (node == graph.end())
            continue;
        for (const Group& group : node->second) {
            // The first alternative that something can satisfy.
            for (const Alternative& a : group) {
                // A real package is taken at once, even if providers were listed under it.
                if (!a.isVirtual) {
                    add(a.name);
                    break;
                }
                // A virtual package without providers is passed over for the next alternative. If
                // none is left, the group adds nothing.
                if (!a.providers.empty()) {
                    for (const std::string& p : a.providers)
                        add(p);
                    break;
                }
            }
        }
    }
    return closure;
}

std::set<std::string> pulledIn(const std::vector<std::string>& roots, const std::string& cacheFile,
                               std::vector<std::string>* unknown)
{
    // Sorted and without duplicates, {b, a, b} and {a, b} give the same key and share one cached
    // answer.
    std::vector<std::string> sorted(roots);
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::string key = fileStamp("/var/lib/dpkg/status") + " " + fileStamp("/var/lib/apt/lists");
    for (const std::string& r : sorted)
        key += " " + r;

    // The cache: the key on the first line, then the packages, then
    // "unknown" and the roots apt did not know.
    {
        std::ifstream in(cacheFile);
        std::string first;
        // A missing or empty file, or one with another key, falls through to asking apt.
        if (in && std::getline(in, first) && first == key) {
            std::set<std::string> closure;
            bool unknownPart = false;
            for (std::string line; std::getline(in, line);) {
                if (line == "unknown") {
                    unknownPart = true;
                } else if (unknownPart) {
                    if (unknown)
                        unknown->push_back(line);
                } else {
                    closure.insert(line);
                }
            }
            return closure;
        }
    }

    // closureOf skips the other fields anyway, but without these options --recurse would follow
    // them and print far more packages.
    std::vector<std::string> argv{"apt-cache", "depends", "--recurse", "--no-recommends", "--no-suggests",
                                  "--no-conflicts", "--no-breaks", "--no-replaces", "--no-enhances"};
    argv.insert(argv.end(), sorted.begin(), sorted.end());
    const testsupport::RunResult run = testsupport::runTool(argv, std::chrono::seconds(240));
    // Nothing is cached on failure, so the next call tries again; *unknown is left as it was.
    if (run.exitCode != 0)
        return {};
    std::set<std::string> known;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != ' ')
            known.insert(withoutArch(trim(line)));
    // A purely virtual package heads its block as <name>, so a root counts as known in either
    // form.
    std::vector<std::string> missing;
    for (const std::string& r : sorted)
        if (!known.count(r) && !known.count("<" + r + ">"))
            missing.push_back(r);
    // Unknown roots are in the closure as well, since closureOf starts from every root it is
    // given.
    std::set<std::string> closure = closureOf(run.out, sorted);

    // Written under another name and renamed when complete, so a run that breaks off doesn't leave
    // half an answer under a valid key. The inner block closes the stream before the rename.
    const std::string partial = cacheFile + ".partial";
    {
        std::ofstream out(partial, std::ios::trunc);
        out << key << "\n";
        for (const std::string& name : closure)
            out << name << "\n";
        out << "unknown\n";
        for (const std::string& name : missing)
            out << name << "\n";
    }
    std::error_code error;
    // A failed rename is ignored: the answer is still returned, and the next call asks apt again.
    fs::rename(partial, cacheFile, error);
    if (unknown)
        unknown->insert(unknown->end(), missing.begin(), missing.end());
    return closure;
}

std::vector<std::string> baseSystem()
{
    // The doubled backslashes pass \t and \n on as written; dpkg-query turns them into tabs and
    // line ends itself.
    const testsupport::RunResult run = testsupport::runTool(
        {"dpkg-query", "-W", "-f", "${Package}\\t${Priority}\\t${Essential}\\t${db:Status-Abbrev}\\n"});
    std::vector<std::string> out;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        // "ii" means wanted and fully installed. Only the start is compared because the
        // abbreviation may have a third character; a removed package with its configuration left
        // behind shows "rc" and is skipped.
        if (fields.size() < 4 || fields[3].rfind("ii", 0) != 0)
            continue;
        if (fields[1] == "required" || fields[2] == "yes")
            out.push_back(withoutArch(fields[0]));
    }
    return out;
}

}  // namespace deps
