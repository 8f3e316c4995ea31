#pragma once
// A scratch folder owned by the test that makes it.
#include <string>

namespace testsupport {

// $TMPDIR, or /tmp when it is unset or empty.
std::string tempRoot();

// A fresh folder $TMPDIR/lumacast.<owner tag>.<label>.XXXXXX (mkdtemp),
// removed with its content when the object goes. The first one a process
// makes sweeps away the folders of test processes that died without removing
// theirs. With LUMACAST_KEEP_SCRATCH=1 the folder is
// $TMPDIR/lumacast-kept.<owner tag>.<label>.XXXXXX and stays for a look after
// the run: no sweep, no clean-up after a sanitizer halt ever removes it.
class ScratchDir {
public:
    // label: a word that says whose folder it is ("capture", "pulse", ...).
    explicit ScratchDir(const std::string& label = "test");
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
    bool keep_ = false;
};

// True when LUMACAST_KEEP_SCRATCH asks to keep the folders (set, not "0").
bool keepScratch();

// Removes the scratch folders in root whose owner process is gone; returns
// how many. Folders of running processes stay.
int sweepStaleScratch(const std::string& root = tempRoot());

}  // namespace testsupport
