// The job's worker: waits for credentials, recognises every picture and PDF page (or both
// sides of an identity card), writes the output file and reports completion.

#include <ctime>
#include <thread>

#include "platform/FileUtil.h"
#include "platform/StringUtil.h"
#include "platform/Folders.h"
#include "platform/Messages.h"
#include "recognition/job/RecogCtrl.h"
#include "recognition/pdf/PdfSignature.h"

namespace nimbus {

namespace fs = std::filesystem;

namespace {

constexpr int kRateLimited = 18;
constexpr int kAttempts = 3;
constexpr int kCredentialWaitSteps = 5;

// The file's name up to its last ".", or the whole name when it has none.
std::string Stem(const fs::path& path) {
    std::string name = path.filename().string();
    auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

void CRecogCtrl::PostProgress(int fileIndex, int page, int pageCount) const {
    platform::HandleTable::Instance().PostWithLParam(
        notifyWindow_, WM_RECOG_PROGRESS, 0,
        std::make_unique<ProgressInfo>(ProgressInfo{fileIndex, page, pageCount}));
}

void CRecogCtrl::ReportConversion() const {
    if (hooks_.reportConversion) {
        hooks_.reportConversion(StatisticsName());
    }
}

template <class Attempt>
int CRecogCtrl::WithRateLimitRetry(Attempt attempt) {
    int code = attempt();
    for (int tries = 1; code == kRateLimited && tries < kAttempts; ++tries) {
        std::this_thread::sleep_for(pause_);
        code = attempt();
    }
    return code;
}

void CRecogCtrl::WaitForCredentials() {
    if (!needsCredentials_ || HasCredentials()) {
        return;
    }
    if (hooks_.requestConfiguration) {
        hooks_.requestConfiguration();
    }
    std::unique_lock lock(credentialsMutex_);
    for (int step = 0; step < kCredentialWaitSteps && appId_.empty(); ++step) {
        credentialsArrived_.wait_for(lock, pause_, [this] { return !appId_.empty(); });
    }
}

void CRecogCtrl::RunJob() {
    WaitForCredentials();
    if (type == IdCard) {
        RunCardJob();
    } else {
        DeleteDirectoryTree(tempFolder_);
        tempFolder_.clear();
        fs::path privateTemp = platform::PrivateTempFolder();
        if (!privateTemp.empty()) {
            tempFolder_ = privateTemp / ("~nimbOCR" + std::to_string(std::time(nullptr)));
            std::error_code ignored;
            fs::create_directory(tempFolder_, ignored);
        }
        for (std::size_t i = 0; i < files_.size(); ++i) {
            ProcessFile(i);
        }
    }
    SaveResults();
    platform::HandleTable::Instance().Post(notifyWindow_,
                                           {WM_RECOG_DONE, 0, static_cast<std::intptr_t>(type)});
}

void CRecogCtrl::ProcessFile(std::size_t index) {
    const fs::path& file = files_[index];
    const int fileIndex = static_cast<int>(index);
    if (!recognition::HasPdfSignature(file)) {
        PostProgress(fileIndex, 1, 1);
        ProcessImage(file, fileIndex, 1, 1);
        return;
    }
    if (tempFolder_.empty() || !pdfLoop_) {
        return;  // no place for the page images: the PDF yields no page
    }
    fs::path workFolder = tempFolder_ / Stem(file);
    std::error_code ignored;
    fs::create_directory(workFolder, ignored);
    pdfLoop_(
        file, fileIndex, workFolder,
        [this](const fs::path& jpeg, int i, int page, int count) { ProcessImage(jpeg, i, page, count); },
        [this](int i, int page, int count) { PostProgress(i, page, count); });
}

void CRecogCtrl::ProcessImage(const fs::path& image, int fileIndex, int page, int pageCount) {
    pages_.push_back(RecogPage{image, fileIndex, page, pageCount});
    std::string text;
    int code = WithRateLimitRetry([&] {
        text.clear();
        return engine_ ? engine_->RecognizeImage(image, static_cast<RecogType>(type), text) : -1;
    });
    if (code == 0) {
        ReportConversion();
    } else {
        text.clear();
    }
    texts.push_back(AnsiToWide(text));
    codes.push_back(code);
}

void CRecogCtrl::RunCardJob() {
    IdCardResult card;
    auto side = [&](const fs::path& image, bool back) {
        return WithRateLimitRetry([&] { return engine_ ? engine_->RecognizeIdCard(image, back, card) : -1; });
    };

    PostProgress(0, 1, 1);
    int front = side(frontImagePath_, false);
    codes.push_back(front != 0 ? front : card.frontStatus);

    PostProgress(1, 1, 1);
    int back = side(backImagePath_, true);
    if (back == 0) {
        ReportConversion();
    }
    codes.push_back(back != 0 ? back : card.backStatus);

    std::string text;
    FormatFields(card.fields, text);
    texts.push_back(AnsiToWide(text));
}

}  // namespace nimbus
