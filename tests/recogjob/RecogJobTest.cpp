#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <QImageWriter>

#include <chrono>
#include <fstream>
#include <new>

#include <gtest/gtest.h>

#include "platform/MessageLoop.h"
#include "platform/Messages.h"
#include "recognition/job/RecogCtrl.h"
#include "tests/recogjob/FakeEngine.h"
#include "tests/support/TempFolder.h"

namespace nimbus {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Progress {
    int file, page, count;
    bool operator==(const Progress&) const = default;
};

// Runs a job and collects what it posts, like the main window does.
class JobRun {
public:
    explicit JobRun(const std::shared_ptr<CRecogCtrl>& ctrl) : ctrl_(ctrl) {
        receiver_ = loop_.Register([this](const platform::PostedMessage& m) {
            if (const auto* info = platform::MessageAs<ProgressInfo>(m)) {
                progress.push_back({info->fileIndex, info->pageNumber, info->pageCount});
            } else if (m.message == WM_RECOG_DONE) {
                doneTypes.push_back(static_cast<int>(m.lParam));
                if (onDone)
                    onDone();
            }
        });
    }
    bool Start() { return ctrl_->Start(receiver_->Handle()); }
    void StartAndWait() {
        ASSERT_TRUE(Start());
        Wait();
    }
    void Wait(std::size_t jobs = 1) {
        ASSERT_TRUE(loop_.RunUntil([&] { return doneTypes.size() >= jobs; }, 60s));
        EXPECT_FALSE(ctrl_->IsRunning()) << "idle when done arrives";
    }

    std::vector<Progress> progress;
    std::vector<int> doneTypes;
    std::function<void()> onDone;

private:
    std::shared_ptr<CRecogCtrl> ctrl_;
    platform::MessageLoop loop_;
    std::unique_ptr<platform::MessageLoop::Registration> receiver_;
};

class RecogJob : public ::testing::Test {
protected:
    void SetUp() override {
        ctrl = std::make_shared<CRecogCtrl>();
        ctrl->SetEngine(engine);
        ctrl->SetNeedsCredentials(false);
        ctrl->SetPause(1ms);
        ctrl->SetOutType(0);
        ctrl->SetSavePath(false, folder / "out");
    }

    // A small real picture, so the job's decoding accepts it.
    fs::path Png(const std::string& name) const {
        fs::path file = folder / name;
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        EXPECT_TRUE(image.save(QString::fromStdString(file.string()), "PNG"));
        return file;
    }

    test::TempFolder folder;
    std::shared_ptr<test::FakeEngine> engine = std::make_shared<test::FakeEngine>();
    std::shared_ptr<CRecogCtrl> ctrl;
};

TEST_F(RecogJob, ThreePicturesGiveThreeTextsAndOneDoneMessage) {
    std::vector<fs::path> files = {Png("a.png"), Png("b.png"), Png("c.png")};
    engine->Script(files[1], {{17, "", 0, {}}});
    int reported = 0;
    ctrl->SetServiceHooks({nullptr, [&](const std::string& cnv) { reported += cnv == "ImageOcr"; }, nullptr});
    ctrl->type = Picture;
    ctrl->AddFiles(files);
    JobRun run(ctrl);
    run.StartAndWait();
    EXPECT_EQ(run.progress, (std::vector<Progress>{{0, 1, 1}, {1, 1, 1}, {2, 1, 1}}));
    EXPECT_EQ(run.doneTypes, std::vector<int>{Picture});
    EXPECT_EQ(ctrl->texts, (std::vector<std::wstring>{L"a.png\n", L"", L"c.png\n"}));
    EXPECT_EQ(ctrl->codes, (std::vector<std::int32_t>{0, 17, 0}));
    EXPECT_EQ(reported, 2) << "only recognised items are reported";
    ASSERT_EQ(ctrl->Pages().size(), 3u);
    EXPECT_EQ(ctrl->Pages()[2].imagePath, files[2]);
    EXPECT_TRUE(fs::exists(ctrl->OutputPath()));
}

TEST_F(RecogJob, RateLimitIsRetriedTwiceThenTheNextImageFollows) {
    std::vector<fs::path> files = {Png("busy.png"), Png("next.png"), Png("late.png")};
    engine->Script(files[0], {{18, "", 0, {}}});
    engine->Script(files[2], {{18, "", 0, {}}, {0, "finally\n", 0, {}}});
    ctrl->AddFiles(files);
    JobRun run(ctrl);
    run.StartAndWait();
    EXPECT_EQ(engine->Calls(files[0]), 3);
    EXPECT_EQ(engine->Calls(files[1]), 1);
    EXPECT_EQ(engine->Calls(files[2]), 2);
    EXPECT_EQ(ctrl->codes, (std::vector<std::int32_t>{18, 0, 0}));
    EXPECT_EQ(ctrl->texts[2], L"finally\n");
}

TEST_F(RecogJob, IdentityCardStoresSideStatusesAndOneText) {
    fs::path front = Png("front.jpg");
    fs::path back = Png("back.jpg");
    engine->Script(front, {{0, "", 3, {{"姓名", "张三"}, {"住址", "北京"}}}});
    engine->Script(back, {{17, "", 0, {}}});
    int reported = 0;
    ctrl->SetServiceHooks({nullptr, [&](const std::string&) { ++reported; }, nullptr});
    ctrl->type = IdCard;
    ctrl->SetCardImage(front, false);
    ctrl->SetCardImage(back, true);
    JobRun run(ctrl);
    run.StartAndWait();
    EXPECT_EQ(run.progress, (std::vector<Progress>{{0, 1, 1}, {1, 1, 1}}));
    EXPECT_EQ(ctrl->codes, (std::vector<std::int32_t>{3, 17}));
    ASSERT_EQ(ctrl->texts.size(), 1u);
    EXPECT_EQ(ctrl->texts[0], L"姓名：张三\n住址：北京\n") << "fields in code page 936 byte order";
    EXPECT_TRUE(ctrl->Pages().empty());
    EXPECT_EQ(reported, 0) << "reported only after the back side succeeds";
    EXPECT_EQ(ctrl->OutputPath().filename().string().rfind("身份证识别", 0), 0u);
}

TEST_F(RecogJob, PdfPagesGoThroughThePageLoopInTheirOwnWorkFolder) {
    fs::path picture = Png("photo.png");
    fs::path pdf = folder.Write("a.b.pdf", "%PDF-1.4 fake");
    fs::path workFolderSeen;
    ctrl->SetPdfPageLoop([&](const fs::path& path, int index, const fs::path& work,
                             const recognition::PdfPageOptions&, const PageAction& action,
                             const ProgressNotice& notice) {
        EXPECT_EQ(path, pdf);
        workFolderSeen = work;
        for (int page = 1; page <= 4; ++page) {
            notice(index, page, 4);
            fs::path jpeg = work / (std::to_string(page) + ".jpg");
            std::ofstream(jpeg) << "jpeg";
            QImage pixels(30, 40, QImage::Format_RGB32);
            pixels.fill(Qt::white);
            action({index, page, 4, pixels, jpeg, ""});
        }
        return 1;
    });
    ctrl->AddFiles({picture, pdf});
    JobRun run(ctrl);
    run.StartAndWait();
    EXPECT_EQ(run.progress, (std::vector<Progress>{{0, 1, 1}, {1, 1, 4}, {1, 2, 4}, {1, 3, 4}, {1, 4, 4}}));
    EXPECT_EQ(workFolderSeen.filename(), "a.b");
    EXPECT_EQ(workFolderSeen.parent_path(), ctrl->TempFolder());
    EXPECT_EQ(ctrl->TempFolder().filename().string().rfind("~nimbOCR", 0), 0u);
    EXPECT_EQ(ctrl->Pages()[2].imagePath, workFolderSeen / "2.jpg");
    ASSERT_EQ(ctrl->Pages().size(), 5u);
    EXPECT_EQ(ctrl->Pages()[4].pageNumber, 4);
    EXPECT_EQ(ctrl->Pages()[4].pageCount, 4);
    EXPECT_EQ(ctrl->texts.size(), 5u);
}

TEST_F(RecogJob, CredentialWaitEndsWhenTheyArriveOrAfterFiveSteps) {
    ctrl->SetNeedsCredentials(true);
    ctrl->SetPause(20ms);
    int requested = 0;
    std::vector<std::string> forwarded;
    ctrl->SetServiceHooks(
        {[&] {
             ++requested;
             ctrl->SetCredentials("id", "key", "secret");
         },
         nullptr,
         [&](const std::string& id, const std::string&, const std::string&) { forwarded.push_back(id); }});
    ctrl->AddFiles({Png("a.png")});
    JobRun run(ctrl);
    run.StartAndWait();
    EXPECT_EQ(requested, 1);
    EXPECT_EQ(forwarded, std::vector<std::string>{"id"});
    EXPECT_TRUE(ctrl->HasCredentials());

    auto other = std::make_shared<CRecogCtrl>();
    other->SetEngine(engine);
    other->SetPause(20ms);
    other->AddFiles({Png("b.png")});
    auto started = std::chrono::steady_clock::now();
    JobRun second(other);
    second.StartAndWait();
    EXPECT_GE(std::chrono::steady_clock::now() - started, 100ms) << "five wait steps without credentials";
    EXPECT_EQ(other->codes, std::vector<std::int32_t>{0}) << "the job runs anyway";
}

TEST_F(RecogJob, SecondStartWhileRunningIsRefused) {
    ctrl->SetNeedsCredentials(true);
    ctrl->SetPause(50ms);
    ctrl->AddFiles({Png("a.png")});
    JobRun run(ctrl);
    ASSERT_TRUE(run.Start());
    EXPECT_FALSE(run.Start()) << "only one job runs at a time";
    run.Wait();
    EXPECT_EQ(run.doneTypes.size(), 1u);
}

TEST_F(RecogJob, DoneHandlerCanStartTheNextJobAtOnce) {
    ctrl->AddFiles({Png("a.png")});
    JobRun run(ctrl);
    constexpr std::size_t kJobs = 50;
    std::size_t refused = 0;
    run.onDone = [&] {
        if (run.doneTypes.size() < kJobs && !run.Start())
            ++refused;
    };
    ASSERT_TRUE(run.Start());
    run.Wait(kJobs);
    EXPECT_EQ(refused, 0u);
    EXPECT_EQ(run.doneTypes.size(), kJobs);
}

TEST_F(RecogJob, SettingsChangedWhileAJobRunsApplyToTheNextJob) {
    fs::path first = folder / "first";
    ctrl->SetSavePath(false, first);
    ctrl->SetOutType(0);
    ctrl->AddFiles({Png("a.png")});
    engine->onImage = [&](const OcrImage&) {
        ctrl->SetOutType(2);
        ctrl->SetSavePath(false, folder / "second");
    };
    JobRun run(ctrl);
    run.StartAndWait();
    EXPECT_EQ(ctrl->OutputPath(), first / "a.txt") << "the job keeps the settings it started with";
    EXPECT_EQ(ctrl->SavePath(), folder / "second");
    EXPECT_EQ(ctrl->OutType(), 2);
}

}  // namespace
}  // namespace nimbus
