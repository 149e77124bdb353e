#pragma once
// Recognition jobs keep their work files in "~nimbOCR…" folders inside the private temporary
// folder; a job that was killed leaves its folder behind. Every process that runs jobs holds a
// shared lock on one file there while it lives, so a program starting up can tell whether any
// other process may still own a folder, and remove the left-overs only when none does.

#include <filesystem>

namespace nimbus::platform {

class WorkFolderUse {
public:
    // Takes the shared hold. With `removeStale`, first removes every "~nimbOCR*" folder when
    // no other process holds the lock (left-overs of a process that has ended).
    explicit WorkFolderUse(bool removeStale = false);
    ~WorkFolderUse();
    WorkFolderUse(const WorkFolderUse&) = delete;
    WorkFolderUse& operator=(const WorkFolderUse&) = delete;

    // How many folders were removed.
    int Removed() const { return removed_; }

private:
    int fd_ = -1;
    int removed_ = 0;
};

}  // namespace nimbus::platform
