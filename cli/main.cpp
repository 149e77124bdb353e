// nimbus-ocr-cli: one recognition job from the command line, with the same controller the
// window uses, registered as a console receiver of the job's messages.

#include <unistd.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <fstream>

#include "platform/FileUtil.h"
#include "platform/StringUtil.h"
#include "cli/CliOptions.h"
#include "cli/ConsoleReport.h"
#include "platform/MessageLoop.h"
#include "platform/Messages.h"
#include "platform/WorkFolderUse.h"
#include "recognition/job/RecogCtrl.h"
#include "recognition/local/OpenMpLimit.h"
#include "recognition/local/TesseractEngine.h"
#include "app/JobWiring.h"

namespace fs = std::filesystem;
using namespace nimbus;

namespace {

bool Readable(const fs::path& file, std::string& why) {
    std::error_code error;
    if (!fs::exists(file, error)) {
        why = "no such file";
        return false;
    }
    if (fs::is_directory(file, error)) {
        why = "is a folder";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        why = "cannot be opened";
        return false;
    }
    return true;
}

int RunJob(const cli::Options& options, cli::ConsoleReport& report) {
    auto ctrl = CRecogCtrl::GetInstance();
    ctrl->type = cli::ChooseType(options);
    if (options.outDir) {
        ctrl->OverrideSavePath(fs::absolute(*options.outDir));
    }
    if (options.outType) {
        ctrl->OverrideOutType(*options.outType);
    }
    const EngineKind engine = options.engine.value_or(ConfiguredEngineKind());
    if (engine == EngineKind::Local) {
        std::string missing = CTesseractEngine::MissingLanguageData(CTesseractEngine::DefaultLanguages());
        if (!missing.empty()) {
            report.Error(missing);
            return 2;
        }
    }
    WireRecognition(*ctrl, engine);

    std::vector<fs::path> files;
    bool someUnreadable = false;
    for (const fs::path& file : options.files) {
        std::string why;
        if (Readable(file, why)) {
            files.push_back(fs::absolute(file));
        } else {
            report.Error("cannot read " + file.string() + ": " + why);
            someUnreadable = true;
        }
    }
    if (files.empty() || (ctrl->type == IdCard && files.size() != 2)) {
        report.Error("no readable input");
        return 2;
    }
    ctrl->ClearFiles();
    if (ctrl->type == IdCard) {
        ctrl->SetCardImage(files[0], false);
        ctrl->SetCardImage(files[1], true);
    } else {
        ctrl->AddFiles(files);
    }

    // A windowed program starting meanwhile must not take this job's work folder for a left-over.
    platform::WorkFolderUse workFolders;
    platform::MessageLoop loop;
    bool done = false;
    auto receiver = loop.Register([&](const platform::PostedMessage& message) {
        if (message.message == WM_RECOG_PROGRESS && message.lParam != 0) {
            report.Progress(*ctrl, *reinterpret_cast<const ProgressInfo*>(message.lParam));
        } else if (message.message == WM_RECOG_DONE) {
            done = true;
            loop.Quit();
        }
    });
    if (!ctrl->Start(receiver->Handle())) {
        report.Error("a recognition job is already running");
        return 2;
    }
    loop.Run();
    report.FinishProgress();

    for (const std::wstring& text : ctrl->texts) {
        const std::string utf8 = WideToUtf8(text);
        std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    }
    std::fflush(stdout);
    if (!ctrl->OutputPath().empty()) {
        report.Note("saved: " + ctrl->OutputPath().string());
    }
    // The page pictures are only kept for the window's compare view; a console run has none.
    DeleteDirectoryTree(ctrl->TempFolder());
    const std::string failures = cli::FailureReport(*ctrl);
    if (!failures.empty()) {
        report.FinishProgress();
        std::fputs(failures.c_str(), stderr);
    }
    return failures.empty() && !someUnreadable ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    LimitOpenMpThreadsForThisProgram(argv);
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string error;
    auto options = cli::ParseOptions(arguments, error);
    if (!options) {
        std::fprintf(stderr, "nimbus-ocr-cli: %s\n%s", error.c_str(), cli::UsageText().c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(cli::UsageText().c_str(), stdout);
        return 0;
    }
    // Images are decoded and encoded with Qt; no window is shown.
    QCoreApplication app(argc, argv);
    cli::ConsoleReport report(stderr, isatty(STDERR_FILENO) != 0, options->quiet);
    return RunJob(*options, report);
}
