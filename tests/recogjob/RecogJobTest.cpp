#include <chrono>
#include <fstream>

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
            if (m.message == WM_RECOG_PROGRESS) {
                auto* info = reinterpret_cast<const ProgressInfo*>(m.lParam);
                progress.push_back({info->fileIndex, info->pageNumber, info->pageCount});
            } else if (m.message == WM_RECOG_DONE) {
                doneTypes.push_back(static_cast<int>(m.lParam));
            }
        });
    }
    bool Start() { return ctrl_->Start(receiver_->Handle()); }
    void StartAndWait() {
        ASSERT_TRUE(Start());
        Wait();
    }
    void Wait() {
        ASSERT_TRUE(loop_.RunUntil([this] { return !doneTypes.empty(); }, 60s));
        // The worker marks itself idle right after posting; nothing more may arrive.
        while (ctrl_->IsRunning())
            std::this_thread::yield();
        loop_.RunPending();
    }

    std::vector<Progress> progress;
    std::vector<int> doneTypes;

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

    test::TempFolder folder;
    std::shared_ptr<test::FakeEngine> engine = std::make_shared<test::FakeEngine>();
    std::shared_ptr<CRecogCtrl> ctrl;
};

TEST_F(RecogJob, ThreePicturesGiveThreeTextsAndOneDoneMessage) {
    std::vector<fs::path> files = {folder.Write("a.png", "x"), folder.Write("b.png", "x"),
                                   folder.Write("c.png", "x")};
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
    std::vector<fs::path> files = {folder.Write("busy.png", "x"), folder.Write("next.png", "x"),
                                   folder.Write("late.png", "x")};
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
    fs::path front = folder.Write("front.jpg", "x");
    fs::path back = folder.Write("back.jpg", "x");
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
    fs::path picture = folder.Write("photo.png", "x");
    fs::path pdf = folder.Write("a.b.pdf", "%PDF-1.4 fake");
    fs::path workFolderSeen;
    ctrl->SetPdfPageLoop([&](const fs::path& path, int index, const fs::path& work, const PageAction& action,
                             const ProgressNotice& notice) {
        EXPECT_EQ(path, pdf);
        workFolderSeen = work;
        for (int page = 1; page <= 4; ++page) {
            notice(index, page, 4);
            fs::path jpeg = work / (std::to_string(page) + ".jpg");
            std::ofstream(jpeg) << "jpeg";
            action(jpeg, index, page, 4);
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
    ctrl->AddFiles({folder.Write("a.png", "x")});
    JobRun run(ctrl);
    run.StartAndWait();
    EXPECT_EQ(requested, 1);
    EXPECT_EQ(forwarded, std::vector<std::string>{"id"});
    EXPECT_TRUE(ctrl->HasCredentials());

    auto other = std::make_shared<CRecogCtrl>();
    other->SetEngine(engine);
    other->SetPause(20ms);
    other->AddFiles({folder.Write("b.png", "x")});
    auto started = std::chrono::steady_clock::now();
    JobRun second(other);
    second.StartAndWait();
    EXPECT_GE(std::chrono::steady_clock::now() - started, 100ms) << "five wait steps without credentials";
    EXPECT_EQ(other->codes, std::vector<std::int32_t>{0}) << "the job runs anyway";
}

TEST_F(RecogJob, SecondStartWhileRunningIsRefused) {
    ctrl->SetNeedsCredentials(true);
    ctrl->SetPause(50ms);
    ctrl->AddFiles({folder.Write("a.png", "x")});
    JobRun run(ctrl);
    ASSERT_TRUE(run.Start());
    EXPECT_FALSE(run.Start()) << "only one job runs at a time";
    run.Wait();
    EXPECT_EQ(run.doneTypes.size(), 1u);
    EXPECT_TRUE(run.Start()) << "the next job may start once the first has ended";
    run.Wait();
}

}  // namespace
}  // namespace nimbus
