#include "support/scratch_dir.h"

#include "support/cleanup.h"
#include "support/owner_tag.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace testsupport {

namespace fs = std::filesystem;

namespace {

constexpr char kPrefix[] = "lumacast.";
// Kept folders carry another prefix, which no sweep looks at: other test
// processes of the same run sweep the folders of owners that ended, and a
// test that was killed (a ctest time-out) is the one whose logs matter most.
constexpr char kKeptPrefix[] = "lumacast-kept.";

}  // namespace

bool keepScratch()
{
    const char* keep = std::getenv("LUMACAST_KEEP_SCRATCH");
    return keep && *keep && std::string(keep) != "0";
}

std::string tempRoot()
{
    const char* root = std::getenv("TMPDIR");
    return root && *root ? root : "/tmp";
}

ScratchDir::ScratchDir(const std::string& label)
{
    static std::once_flag swept;
    std::call_once(swept, [] { sweepStaleScratch(); });
    keep_ = keepScratch();
    std::string pattern = tempRoot() + "/" + (keep_ ? kKeptPrefix : kPrefix) + ownerTag() + "." + label + ".XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a scratch folder in " + tempRoot());
    path_ = pattern;
    if (!keep_)
        cleanup::addFolder(path_);
}

ScratchDir::~ScratchDir()
{
    if (keep_)
        return;
    cleanup::removeFolder(path_);
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

int sweepStaleScratch(const std::string& root)
{
    int removed = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(root, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kPrefix, 0) != 0 || !entry.is_directory(error))
            continue;
        const size_t start = sizeof kPrefix - 1;
        const size_t end = name.find('.', start);
        if (end == std::string::npos || ownerAlive(name.substr(start, end - start)))
            continue;
        std::error_code ignored;
        if (fs::remove_all(entry.path(), ignored) > 0)
            ++removed;
    }
    return removed;
}

}  // namespace testsupport
