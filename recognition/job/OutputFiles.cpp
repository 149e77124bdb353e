// Output settings (kept in config.ini), output file names, and writing the text file or the
// Word document through the wordwright tool.

#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "platform/AtomicFile.h"
#include "platform/FileUtil.h"
#include "platform/Folders.h"
#include "platform/RunSoftware.h"
#include "platform/Settings.h"
#include "platform/StringUtil.h"
#include "recognition/job/RecogCtrl.h"
#include "recognition/pdf/ProcessPdf.h"
#include "tools/wordwright/WordwrightProtocol.h"

namespace nimbus {

namespace fs = std::filesystem;

namespace {

std::string ExtensionFor(std::int32_t outType, std::int32_t type) {
    switch (outType) {
        case 0:
            return type == PictureToWord ? ".docx" : ".txt";
        case 2:
            return ".docx";
        default:
            // A value config.ini should not hold: the default format, so the results are not lost
            // in a file no program can read.
            return ".doc";
    }
}

bool Exists(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// "name.ext", else "name(1).ext", "name(2).ext", … : the first name not taken.
fs::path FreeName(const fs::path& folder, const std::string& stem, const std::string& extension) {
    fs::path candidate = folder / (stem + extension);
    for (int n = 1; Exists(candidate); ++n) {
        candidate = folder / (stem + "(" + std::to_string(n) + ")" + extension);
    }
    return candidate;
}

}  // namespace

CRecogCtrl::CRecogCtrl() {
    defaultSavePath_ = platform::DesktopFolder() / "NimbusOCR文字识别结果";
    useDefaultSavePath_ = config::UseDefaultSavePath();
    std::string saved = config::SavePath();
    savePath_ = saved.empty() ? defaultSavePath_ : fs::path(saved);
    outType_ = config::OutType();
    wordTool_ = platform::ProgramFolder() / wordwright::kProgramName;
    pdfLoop_ = recognition::ProcessPdf;
}

void CRecogCtrl::SetSavePath(bool useDefault, const fs::path& folder) {
    useDefaultSavePath_ = useDefault;
    config::SetUseDefaultSavePath(useDefault);
    if (folder.empty() && !useDefault) {
        return;
    }
    std::string text = folder.string();
    if (!text.empty() && text.back() == '/' && text.size() > 1) {
        text.pop_back();
    }
    fs::path chosen = useDefault ? defaultSavePath_ : fs::path(text);
    if (!chosen.empty() && chosen != savePath_) {
        CreateDirectoryTree(chosen);
        savePath_ = chosen;
        config::SetSavePath(chosen.string());
    }
}

void CRecogCtrl::SetOutType(std::int32_t outType) {
    outType_ = outType;
    config::SetOutType(outType);
}

bool CRecogCtrl::SaveResults() {
    return SaveResultsTo(savePath_, outType_);
}

bool CRecogCtrl::SaveResultsTo(const fs::path& savePath, std::int32_t outType) {
    const std::string extension = ExtensionFor(outType, type);
    CreateDirectoryTree(savePath);
    outputPath_.clear();
    if (files_.size() == 1 && type != Screenshot) {
        std::string name = files_.front().filename().string();
        auto dot = name.rfind('.');
        outputPath_ = FreeName(savePath, dot == std::string::npos ? name : name.substr(0, dot), extension);
    } else {
        std::time_t now = clock_ ? clock_() : std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "%d年%02d月%02d日%02d点%02d分%02d秒", local.tm_year + 1900,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
        // Two jobs in the same second must not overwrite each other's results.
        outputPath_ = FreeName(savePath, WideToUtf8(DisplayName()) + stamp, extension);
    }
    return WriteOutput();
}

bool CRecogCtrl::WriteOutput() {
    if (outputPath_.empty()) {
        return false;
    }
    std::string name = outputPath_.filename().string();
    auto dot = name.rfind('.');
    if (dot != std::string::npos && name.substr(dot) == ".txt") {
        return WriteTextFile();
    }
    return WriteWordDocument();
}

bool CRecogCtrl::WriteTextFile() const {
    std::string content;
    for (const std::wstring& text : texts) {
        content += WideToAnsi(text);
    }
    return platform::ReplaceFileAtomically(outputPath_, content);
}

bool CRecogCtrl::WriteWordDocument() const {
    if (texts.empty()) {
        return true;
    }
    auto runner = CRunSoftwareUtil::GetInstance();
    bool ok = true;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::wstring command = Utf8ToWide(i == 0 ? wordwright::kNewOption : wordwright::kAppendOption);
        const std::string text = WideToUtf8(texts[i]);
        std::vector<std::wstring> arguments{command, PathToWide(outputPath_)};
        fs::path textFile;
        if (wordwright::NeedsTextFile(text.size())) {
            // Too long for one argument: hand the text over in a private file instead.
            fs::path folder = platform::PrivateTempFolder();
            textFile = folder.empty() ? fs::path()
                                      : folder / ("wordwright-text-" + std::to_string(getpid()) + ".txt");
            if (textFile.empty() || !platform::ReplaceFileAtomically(textFile, text)) {
                ok = false;
                continue;
            }
            arguments.push_back(Utf8ToWide(wordwright::kTextFileOption));
            arguments.push_back(PathToWide(textFile));
        } else {
            arguments.push_back(texts[i]);
        }
        auto result = runner->RunAndReport(PathToWide(wordTool_), arguments);
        ok = ok && result.startError == 0 && result.exitCode == 0;
        if (!textFile.empty()) {
            std::error_code ignored;
            fs::remove(textFile, ignored);
        }
    }
    return ok;
}

}  // namespace nimbus
