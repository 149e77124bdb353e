// Renders every skin window to a PNG, headless, so its look can be reviewed without a desktop:
//   QT_QPA_PLATFORM=offscreen nimbus-skinshots <folder>
// Run it with QT_SCALE_FACTOR=2 for the 200 % pictures. Each new window adds a row to kShots.

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "platform/skin/Window.h"
#include "ui/MessageWnd.h"
#include "ui/RecogErrorTipWnd.h"
#include "ui/SetAttrWnd.h"
#include "ui/TipWnd.h"
#include "ui/tools/CompareShot.h"
#ifdef NIMBUS_HAVE_MAIN_WINDOW
#include "ui/MainWnd.h"
#endif

namespace {

using nimbus::skin::Window;

struct SampleSettings : nimbus::IOutputSettings {
    bool UseDefaultSavePath() const override { return false; }
    std::wstring SavePath() const override { return L"/home/user/文档/NimbusOCR文字识别结果"; }
    int OutType() const override { return 2; }
    void SetSavePath(bool, const std::wstring&) override {}
    void SetOutType(int) override {}
};

struct Shot {
    const char* name;
    std::function<std::unique_ptr<Window>()> make;  // created, filled with sample content
};

template <class W, class... Args>
std::unique_ptr<W> Created(unsigned style, unsigned exStyle, Args&&... args) {
    auto window = std::make_unique<W>(std::forward<Args>(args)...);
    if (!window->Create(nullptr, L"", style, exStyle)) {
        std::fprintf(stderr, "skinshots: %s\n", window->LastError().toLocal8Bit().constData());
        return nullptr;
    }
    return window;
}

std::unique_ptr<Window> MessageBox(const std::wstring& text, int mode) {
    auto box = Created<nimbus::CMessageWnd>(nimbus::skin::kStylePopupDialog, nimbus::skin::kExToolWindow);
    if (box) {
        box->Setup(text, L"提示", mode, nullptr, nullptr);
    }
    return box;
}

std::unique_ptr<Window> Tip(const std::wstring& text, bool withCancel) {
    auto tip = Created<nimbus::CTipWnd>(nimbus::skin::kStyleOverlappedWindow, nimbus::skin::kExWindowEdge,
                                        withCancel);
    if (tip) {
        tip->SetTipText(text);
        tip->ShowOption();
    }
    return tip;
}

SampleSettings sampleSettings;

const Shot kShots[] = {
    {"Msgbox", [] { return MessageBox(L"是否后台运行NimbusOCR文字识别?", nimbus::kMsgBoxBoth); }},
    {"Msgbox-long",
     [] {
         return MessageBox(
             L"请点击确定到官网https://nimbusocr.example/下载最新版<n>安装程序没有启动，"
             L"<c #2f7bf5>可以稍后再试</c>。",
             nimbus::kMsgBoxLeftOnly);
     }},
    {"TipWnd-cancel", [] { return Tip(L"即将批量删除历史文件，是否继续操作？", true); }},
    {"TipWnd-close", [] { return Tip(L"已成功复制到剪切板。", false); }},
    {"RecognitionErrorTip",
     [] {
         auto tip =
             Created<nimbus::RecogErrrorTipWnd>(nimbus::skin::kStylePopupDialog, nimbus::skin::kExToolWindow);
         if (tip) {
             tip->SetText(
                 L"以下文件识别失败：\nscan_0002.png "
                 L"errorId:216\nannual_report_2020.pdf（第4页）。errorId:17\n");
         }
         return tip;
     }},
    {"SetAttrWnd",
     [] {
         return Created<nimbus::CSetAttrWnd>(nimbus::skin::kStylePopupDialog, nimbus::skin::kExToolWindow,
                                             sampleSettings);
     }},
    {"ContrasrWnd", [] { return nimbus::MakeCompareShot(); }},
#ifdef NIMBUS_HAVE_MAIN_WINDOW
    {"MainWnd",
     [] {
         return Created<nimbus::CMainWnd>(nimbus::skin::kStyleOverlappedWindow,
                                          nimbus::skin::kExWindowEdge | nimbus::skin::kExAcceptFiles);
     }},
#endif
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("skinshots");
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "skinshots: cannot create %s\n", qPrintable(folder));
        return 1;
    }
    int failures = 0;
    for (const Shot& shot : kShots) {
        std::unique_ptr<Window> window = shot.make();
        if (!window) {
            ++failures;
            continue;
        }
        window->ShowWindow();
        QApplication::processEvents();
        QString path = QDir(folder).filePath(QString::fromLatin1(shot.name) + QStringLiteral(".png"));
        if (!window->Widget()->grab().save(path)) {
            std::fprintf(stderr, "skinshots: cannot write %s\n", qPrintable(path));
            ++failures;
            continue;
        }
        std::printf("%s\n", qPrintable(path));
        window->Close();
    }
    return failures == 0 ? 0 : 1;
}
