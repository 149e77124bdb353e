// How long a window takes from its skin file to being shown (headless), median of many runs.
// The reference is the same dialog written by hand with stock Qt widgets and layouts, shown
// the same way in the same process: the ratio says what building from the skin costs.
//   skin_bench [runs]        (goal: the settings window under 30 ms)

#include <QApplication>
#include <QButtonGroup>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "bench/Timing.h"
#include "ui/SetAttrWnd.h"

namespace {

struct Settings : nimbus::IOutputSettings {
    bool UseDefaultSavePath() const override { return true; }
    std::wstring SavePath() const override { return L"/home/user/Desktop/NimbusOCR文字识别结果"; }
    int OutType() const override { return 1; }
    void SetSavePath(bool, const std::wstring&) override {}
    void SetOutType(int) override {}
};

using nimbus::bench::MedianMs;

void SettingsWindowOnce() {
    Settings settings;
    nimbus::CSetAttrWnd window(settings);
    if (!window.Create(nullptr, L"设置", nimbus::skin::kStylePopupDialog, nimbus::skin::kExToolWindow)) {
        std::fprintf(stderr, "skin_bench: %s\n", qPrintable(window.LastError()));
        std::exit(1);
    }
    window.ShowWindow();
    window.Widget()->repaint();  // the first paint is part of showing
    QApplication::processEvents();
    window.Close();
}

QRadioButton* Radio(const char* text, QButtonGroup& group, QHBoxLayout* row) {
    auto* radio = new QRadioButton(QString::fromUtf8(text));
    group.addButton(radio);
    row->addWidget(radio);
    return radio;
}

// The settings dialog as one would write it without a skin.
void HandWrittenOnce() {
    QWidget dialog(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    dialog.setFixedSize(450, 254);
    auto* column = new QVBoxLayout(&dialog);
    auto* caption = new QHBoxLayout;
    caption->addWidget(new QLabel(QStringLiteral("保存设置")));
    caption->addStretch();
    caption->addWidget(new QPushButton(QStringLiteral("×")));
    column->addLayout(caption);
    QButtonGroup formats, paths;
    auto* formatRow = new QHBoxLayout;
    formatRow->addWidget(new QLabel(QStringLiteral("输出格式：")));
    Radio("DOC", formats, formatRow)->setChecked(true);
    Radio("DOCX", formats, formatRow);
    Radio("TXT", formats, formatRow);
    column->addLayout(formatRow);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(new QLabel(QStringLiteral("保存途径：")));
    Radio("默认路径", paths, pathRow)->setChecked(true);
    Radio("自定义", paths, pathRow);
    column->addLayout(pathRow);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(new QLabel(QStringLiteral("/home/user/Desktop/NimbusOCR文字识别结果")));
    folderRow->addWidget(new QPushButton(QStringLiteral("…")));
    column->addLayout(folderRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(new QPushButton(QStringLiteral("确定")));
    buttons->addWidget(new QPushButton(QStringLiteral("取消")));
    column->addLayout(buttons);
    dialog.show();
    dialog.repaint();
    QApplication::processEvents();
    dialog.hide();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 101;

    // Warm-up: fonts, the resource tree and the image cache are loaded once per process.
    SettingsWindowOnce();
    HandWrittenOnce();

    // Each skin window measured, with its goal in milliseconds (the main window joins here).
    const struct {
        const char* name;
        void (*once)();
        double goalMs;
    } windows[] = {
        {"settings window (SetAttrWnd.xml)", SettingsWindowOnce, 30.0},
    };

    double reference = MedianMs(runs, HandWrittenOnce);
    std::printf("runs: %d (median of each)\n", runs);
    std::printf("%-40s %8.3f ms\n", "reference, hand-written settings dialog", reference);
    for (const auto& w : windows) {
        double median = MedianMs(runs, w.once);
        std::printf("%-40s %8.3f ms  ratio %.2f  goal < %.0f ms: %s\n", w.name, median, median / reference,
                    w.goalMs, median < w.goalMs ? "met" : "MISSED");
    }
    return 0;
}
