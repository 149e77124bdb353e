// The main window as a user meets it, headless: its title, the mode column switching the
// adding page, and a picture recognised by the embedded engine up to the result page.

#include <QAbstractButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app/JobWiring.h"
#include "platform/StringUtil.h"
#include "platform/skin/ControlText.h"
#include "recognition/job/RecogCtrl.h"
#include "tests/skin/QtTestApp.h"
#include "tests/standins/ServiceStandin.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/UiTestHelpers.h"
#include "tools/sample/SampleText.h"
#include "ui/MainWnd.h"
#include "ui/shell/ModeTable.h"

namespace nimbus {
namespace {

namespace fs = std::filesystem;

class MainWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The window asks the service for an upgrade at start: a port nobody listens on
        // answers nothing, so no dialog appears and nothing leaves the machine.
        std::string closedHost;
        {
            test::ServiceStandin gone;
            closedHost = gone.Host();
        }
        setenv("NIMBUS_SERVICE_HOST", closedHost.c_str(), 1);
        WireRecognition(*CRecogCtrl::GetInstance(), EngineKind::Local);
        CRecogCtrl::GetInstance()->SetOutType(0);  // a text file: no document tool needed
    }

    void SetUp() override {
        window.SetHistoryFile(folder / "history.txt");
        ASSERT_TRUE(window.Create(nullptr, kMainWindowTitle,
                                  skin::kStyleOverlappedWindow | skin::kStyleVisible,
                                  skin::kExWindowEdge | skin::kExAcceptFiles))
            << window.LastError().toStdString();
        window.ShowWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.Widget()));
    }

    // The button of that name on the page shown (pages may share a button's name).
    void Click(const std::wstring& name, const std::wstring& page = {}) {
        QWidget* root = window.Root();
        if (!page.empty()) {
            auto* stack = window.FindControlAs<QStackedWidget>(page);
            ASSERT_NE(stack, nullptr) << WideToUtf8(page);
            root = stack->currentWidget();
        }
        auto* button = qobject_cast<QAbstractButton*>(skin::FindControlIn(root, name));
        ASSERT_NE(button, nullptr) << WideToUtf8(name);
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << WideToUtf8(name);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    int Page(const std::wstring& tab) const {
        auto* stack = window.FindControlAs<QStackedWidget>(tab);
        return stack ? stack->currentIndex() : -1;
    }
    std::wstring Text(const std::wstring& name) const {
        QWidget* control = window.FindControl(name);
        return control ? skin::TextOf(control) : L"<missing " + name + L">";
    }

    test::TempFolder folder;
    CMainWnd window;
};

TEST_F(MainWindow, TitleAndModesFollowTheModeColumn) {
    EXPECT_EQ(window.Widget()->windowTitle().toStdWString(), L"NimbusOCR文字识别");
    EXPECT_EQ(Page(L"mainTab"), 0);
    EXPECT_EQ(Text(L"addFileLab"), kPictureHint);

    struct Case {
        const wchar_t* option;
        int mode;
        int iconPage;
        const wchar_t* hint;
    };
    const Case cases[] = {
        {L"pdfOcrOpt", Pdf, 6, kPdfHint},
        {L"pic2wordOpt", PictureToWord, 0, kPictureHint},
        {L"pdfOcrOpt", Pdf, 6, kPdfHint},
        {L"picOpt", Picture, 0, kPictureHint},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(WideToUtf8(one.option));
        Click(one.option);
        EXPECT_EQ(CRecogCtrl::GetInstance()->type, one.mode);
        EXPECT_EQ(Page(L"mainTab"), 0);
        EXPECT_EQ(Page(L"addImageTab"), 0);
        EXPECT_EQ(Page(L"addImageIcoTab"), one.iconPage);
        EXPECT_EQ(Text(L"addFileLab"), one.hint);
        EXPECT_TRUE(skin::IsSelected(window.FindControl(one.option)));
    }
}

TEST_F(MainWindow, APictureIsRecognisedUpToTheResultPage) {
    const fs::path picture = folder / "sample.png";
    ASSERT_TRUE(RenderTextImage(SampleLines()).save(QString::fromStdString(picture.string()), "PNG"));

    Click(L"picOpt");
    ASSERT_TRUE(window.AddInputFiles({picture}));
    EXPECT_EQ(Page(L"addImageTab"), 2);
    EXPECT_NE(Text(L"picAddEndLab").find(L"sample.png"), std::wstring::npos)
        << WideToUtf8(Text(L"picAddEndLab"));

    Click(L"startRecoBtn", L"addImageTab");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Page(L"mainTab"), 1);
    EXPECT_FALSE(window.FindControl(L"pdfOcrOpt")->isEnabled()) << "modes rest while the job runs";
    ASSERT_TRUE(test::RunEventsUntil([&] { return Page(L"mainTab") == 2; }, 120000));

    const QString result = QString::fromStdWString(Text(L"recoEndTxt"));
    EXPECT_TRUE(result.contains(QStringLiteral("quick brown fox"))) << result.toStdString();
    EXPECT_TRUE(result.contains(QStringLiteral("文字"))) << result.toStdString();
    EXPECT_TRUE(window.FindControl(L"copyBtn")->isEnabled());
    EXPECT_TRUE(window.FindControl(L"pdfOcrOpt")->isEnabled());
    ASSERT_EQ(window.History().Paths().size(), 1u);
    std::ifstream saved(window.History().Paths().front());
    std::stringstream content;
    content << saved.rdbuf();
    EXPECT_NE(content.str().find("quick brown fox"), std::string::npos) << content.str();
}

TEST_F(MainWindow, AnOutputFileThatCannotBeWrittenIsReportedAndNotRemembered) {
    const fs::path picture = folder / "sample.png";
    ASSERT_TRUE(RenderTextImage(SampleLines()).save(QString::fromStdString(picture.string()), "PNG"));
    // The save folder would have to be made inside a plain file.
    const fs::path blocker = folder.Write("blocker", "a file, not a folder");
    CRecogCtrl& ctrl = *CRecogCtrl::GetInstance();
    const fs::path savePath = ctrl.SavePath();
    ctrl.OverrideSavePath(blocker / "out");

    Click(L"picOpt");
    ASSERT_TRUE(window.AddInputFiles({picture}));
    std::wstring message;
    // The box opens when the job ends, in its own modal loop: look for it from a timer.
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (QWidget* content = test::FindInShownWindow(L"contentlbl"); content && message.empty()) {
            message = skin::TextOf(content);
            test::Click(test::FindInShownWindow(L"leftbtn"));
        }
    });
    look.start(10);
    Click(L"startRecoBtn", L"addImageTab");
    ASSERT_TRUE(test::RunEventsUntil([&] { return !message.empty(); }, 120000));
    ctrl.OverrideSavePath(savePath);

    EXPECT_EQ(message.rfind(kOutputNotSavedText, 0), 0u) << WideToUtf8(message);
    EXPECT_GT(message.size(), std::wcslen(kOutputNotSavedText)) << "the reason follows";
    EXPECT_EQ(Page(L"mainTab"), 2);
    EXPECT_TRUE(QString::fromStdWString(Text(L"recoEndTxt")).contains(QStringLiteral("quick brown fox")));
    EXPECT_TRUE(window.History().Paths().empty());
}

}  // namespace
}  // namespace nimbus
