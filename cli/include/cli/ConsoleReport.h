#pragma once
// What the console front end writes to standard error while and after a job runs.

#include <cstdio>
#include <string>

#include "recognition/job/RecogCtrl.h"

namespace nimbus::cli {

class ConsoleReport {
public:
    // A terminal gets a progress bar redrawn in place; anything else plain lines.
    ConsoleReport(std::FILE* out, bool terminal, bool quiet)
        : out_(out), terminal_(terminal), quiet_(quiet) {}

    void Progress(const CRecogCtrl& ctrl, const ProgressInfo& progress);
    void Note(const std::string& text);
    void Error(const std::string& text);
    // Ends a progress bar line, if one is drawn.
    void FinishProgress();

private:
    std::FILE* out_;
    bool terminal_;
    bool quiet_;
    bool barDrawn_ = false;
};

// The failed items of a finished job as the recognition error tip lists them (for identity
// cards, its message), with a line on what the codes mean; empty when nothing failed. A PDF
// that gave no page at all counts as failed too.
std::string FailureReport(const CRecogCtrl& ctrl);

}  // namespace nimbus::cli
