#pragma once
// The recognition controller: the current job's inputs, its worker, its results and the
// output settings. One per process. The window (or console front end) changes the inputs only
// while no job runs and reads the results only after WM_RECOG_DONE; the worker posts its
// progress and completion to the receiver's handle and never calls it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/HandleTable.h"
#include "recognition/OcrEngine.h"
#include "recognition/RecogTypes.h"

namespace nimbus {

struct RecogPage {
    std::filesystem::path imagePath;  // for a PDF page, the rendered JPEG
    std::int32_t fileIndex = 0;
    std::int32_t pageNumber = 1;  // 1-based
    std::int32_t pageCount = 1;
};

// The payload of WM_RECOG_PROGRESS.
struct ProgressInfo {
    std::int32_t fileIndex = 0;
    std::int32_t pageNumber = 1;
    std::int32_t pageCount = 1;
};

// Turns one PDF into page JPEGs in the work folder and hands each to the page action; returns
// 1 when a page reached the action. Stands for the PDF page loop so tests can replace it.
using PageAction =
    std::function<void(const std::filesystem::path& jpeg, int fileIndex, int page, int pageCount)>;
using ProgressNotice = std::function<void(int fileIndex, int page, int pageCount)>;
using PdfPageLoop =
    std::function<int(const std::filesystem::path& pdf, int fileIndex,
                      const std::filesystem::path& workFolder, const PageAction&, const ProgressNotice&)>;

class CRecogCtrl : public std::enable_shared_from_this<CRecogCtrl> {
public:
    static std::shared_ptr<CRecogCtrl> GetInstance();

    // A controller with its settings read from config.ini; the process-wide one is made so.
    CRecogCtrl();
    virtual ~CRecogCtrl() = default;
    CRecogCtrl(const CRecogCtrl&) = delete;
    CRecogCtrl& operator=(const CRecogCtrl&) = delete;

    // --- what the job needs from outside, wired once at start-up --------------------------
    void SetEngine(std::shared_ptr<COcrEngine> engine);
    // Whether a job waits (up to 5 s) for the OCR credentials before it starts: the cloud
    // engine needs them, the embedded one does not.
    void SetNeedsCredentials(bool needs);
    struct ServiceHooks {
        std::function<void()> requestConfiguration;                        // the configuration request
        std::function<void(const std::string& cnvType)> reportConversion;  // one recognised item
        std::function<void(const std::string& appId, const std::string& apiKey, const std::string& secretKey)>
            forwardCredentials;  // to the cloud client
    };
    void SetServiceHooks(ServiceHooks hooks);
    void SetPdfPageLoop(PdfPageLoop loop);
    // The Word tool; by default "wordwright" beside the program.
    void SetWordTool(std::filesystem::path tool);
    // Pauses of the job: the rate-limit retry and the credential wait step (1000 ms each).
    void SetPause(std::chrono::milliseconds pause);
    // The clock that stamps output file names (local time).
    void SetClock(std::function<std::time_t()> clock);

    // --- inputs ----------------------------------------------------------------------------
    std::int32_t type = Picture;
    std::int32_t viewPage = 0;  // the main window's page; the controller does not use it

    void ClearFiles();
    void AddFiles(const std::vector<std::filesystem::path>& paths);
    void SetCardImage(const std::filesystem::path& path, bool backSide);
    std::size_t FileCount() const { return files_.size(); }
    std::filesystem::path GetFile(std::size_t index) const;
    std::optional<RecogPage> GetPage(std::size_t index) const;
    const std::filesystem::path& FrontImagePath() const { return frontImagePath_; }
    const std::filesystem::path& BackImagePath() const { return backImagePath_; }

    // Called on the thread that delivers the configuration reply.
    void SetCredentials(const std::string& appId, const std::string& apiKey, const std::string& secretKey);
    bool HasCredentials() const;

    std::wstring DisplayName() const;
    std::string StatisticsName() const;

    // Starts the job on its own thread and returns at once; false (and nothing started) while
    // a job is still running.
    bool Start(platform::WindowHandle notifyWindow);
    bool IsRunning() const { return running_.load(); }

    // --- results, complete after WM_RECOG_DONE ---------------------------------------------
    std::vector<std::wstring> texts;
    std::vector<std::int32_t> codes;
    const std::vector<RecogPage>& Pages() const { return pages_; }
    const std::filesystem::path& OutputPath() const { return outputPath_; }
    // Why the output file could not be written; empty when it was (or none was due).
    const std::string& OutputError() const { return outputError_; }
    const std::filesystem::path& TempFolder() const { return tempFolder_; }

    // --- output settings and files ---------------------------------------------------------
    bool UseDefaultSavePath() const { return useDefaultSavePath_; }
    const std::filesystem::path& DefaultSavePath() const { return defaultSavePath_; }
    const std::filesystem::path& SavePath() const { return savePath_; }
    std::int32_t OutType() const { return outType_; }
    void SetSavePath(bool useDefault, const std::filesystem::path& folder);
    void SetOutType(std::int32_t outType);
    // For this run only, without touching config.ini (command-line options).
    void OverrideSavePath(const std::filesystem::path& folder) { savePath_ = folder; }
    void OverrideOutType(std::int32_t outType) { outType_ = outType; }
    // Chooses the output file's name and writes it; false (and OutputError() says why) when
    // it could not be written. The texts stay in the results either way.
    bool SaveResults();
    // Writes the texts to the output file again (after corrections); false when it failed.
    bool WriteOutput();

private:
    void RunJob();
    void WaitForCredentials();
    void RunCardJob();
    void ProcessFile(std::size_t index);
    void ProcessImage(const std::filesystem::path& image, int fileIndex, int page, int pageCount);
    void PostProgress(int fileIndex, int page, int pageCount) const;
    void ReportConversion() const;
    template <class Attempt>
    int WithRateLimitRetry(Attempt attempt);

    bool WriteTextFile();
    bool WriteWordDocument();

    // inputs
    std::filesystem::path frontImagePath_;
    std::filesystem::path backImagePath_;
    std::vector<std::filesystem::path> files_;
    std::vector<RecogPage> pages_;
    platform::WindowHandle notifyWindow_ = 0;

    // credentials, handed over from the reply thread
    mutable std::mutex credentialsMutex_;
    std::condition_variable credentialsArrived_;
    std::string appId_, apiKey_, secretKey_;

    // job
    std::atomic<bool> running_{false};
    std::filesystem::path tempFolder_;
    std::filesystem::path outputPath_;
    std::string outputError_;

    // output settings
    bool useDefaultSavePath_ = true;
    std::filesystem::path defaultSavePath_;
    std::filesystem::path savePath_;
    std::int32_t outType_ = 1;

    // wiring
    std::shared_ptr<COcrEngine> engine_;
    bool needsCredentials_ = true;
    ServiceHooks hooks_;
    PdfPageLoop pdfLoop_;
    std::filesystem::path wordTool_;
    std::chrono::milliseconds pause_{1000};
    std::function<std::time_t()> clock_;
};

}  // namespace nimbus
