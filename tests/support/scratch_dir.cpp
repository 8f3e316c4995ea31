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

}  // namespace

std::string tempRoot()
{
    const char* root = std::getenv("TMPDIR");
    return root && *root ? root : "/tmp";
}

ScratchDir::ScratchDir(const std::string& label)
{
    static std::once_flag swept;
    std::call_once(swept, [] { sweepStaleScratch(); });
    std::string pattern = tempRoot() + "/" + kPrefix + ownerTag() + "." + label + ".XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a scratch folder in " + tempRoot());
    path_ = pattern;
    cleanup::addFolder(path_);
}

ScratchDir::~ScratchDir()
{
    cleanup::removeFolder(path_);
    if (std::getenv("LUMACAST_KEEP_SCRATCH"))
        return;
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
