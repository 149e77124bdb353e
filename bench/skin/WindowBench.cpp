// How long a window takes from its skin file to being shown (headless), median of many runs.
// The reference is the same dialog written by hand with stock Qt widgets and layouts, shown
// the same way in the same process: the ratio says what building from the skin costs. It is
// written twice: plain (stock look, no pictures), and with the look of the layout file as a
// Qt developer would give it by hand (one style sheet for colours, borders and the radio
// pictures, the same fonts, icons and drop shadow), which is the same dialog on screen.
//   skin_bench [runs] [--grab FOLDER]   (goal: the settings window under 30 ms)
//   --grab saves a picture of the skin window and of each reference, to compare them.

#include <QApplication>
#include <QButtonGroup>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "bench/Timing.h"
#include "platform/skin/Package.h"
#include "ui/SetAttrWnd.h"

namespace {

// Getters return constants and setters discard their input, so every settings window built from
// this shows the same state: default save path on, output type 1, and the same folder text the
// hand-written references display.
struct Settings : nimbus::IOutputSettings {
    bool UseDefaultSavePath() const override { return true; }
    std::wstring SavePath() const override { return L"/home/user/Desktop/NimbusOCR文字识别结果"; }
    int OutType() const override { return 1; }
    void SetSavePath(bool, const std::wstring&) override {}
    void SetOutType(int) override {}
};

using nimbus::bench::MedianMs;

// Where --grab puts its pictures; empty: no pictures.
QString grabFolder;

// Saves only while grabFolder is set; main clears it after the warm-up pass, so only the first
// build of each dialog is saved and no timed run pays for writing files.
void Grab(QWidget* window, const char* name) {
    if (!grabFolder.isEmpty()) {
        // The picture goes to FOLDER/NAME.png, for example "--grab /tmp/shots" with "skin" gives
        // /tmp/shots/skin.png.
        window->grab().save(grabFolder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
    }
}

// One full build of the skin window: create, show, first paint, close. The window is built from
// settings, which is declared first and so outlives it. A failed Create ends the whole benchmark
// with status 1, since no timing of that window would mean anything.
void SettingsWindowOnce() {
    Settings settings;
    nimbus::CSetAttrWnd window(settings);
    if (!window.Create(nullptr, L"设置", nimbus::skin::kStylePopupDialog, nimbus::skin::kExToolWindow)) {
        std::fprintf(stderr, "skin_bench: %s\n", qPrintable(window.LastError()));
        std::exit(1);
    }
    window.ShowWindow();
    window.Widget()->repaint();  // the first paint is part of showing
    // Flushes the events queued by showing and painting, so their handling is counted inside this
    // call.
    QApplication::processEvents();
    Grab(window.Widget(), "skin");
    window.Close();
}

// The group only enforces one checked button; ownership of the radio moves to whatever widget the
// row's layout ends up on.
QRadioButton* Radio(const char* text, QButtonGroup& group, QHBoxLayout* row) {
    auto* radio = new QRadioButton(QString::fromUtf8(text));
    group.addButton(radio);
    row->addWidget(radio);
    return radio;
}

// The settings dialog as one would write it without a skin.
void HandWrittenOnce() {
    // Stack-allocated, so every widget created below as its child is destroyed when the function
    // returns, and each run builds the dialog from nothing. 450 by 254 is the same size as the
    // white body of ShadowedDialog.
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
    // Checking the first button of each group gives the same initial choices the skin window shows
    // for these settings.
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
    Grab(&dialog, "plain");
    dialog.hide();
}

// A frameless dialog with a soft drop shadow around its white body, drawn by hand.
class ShadowedDialog : public QWidget {
public:
    // Width of the shadow band on each side: the widget is 474 by 278, of which the inner 450 by
    // 254 is the dialog body.
    static constexpr int kShadow = 12;
    ShadowedDialog() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint) {
        // Without a translucent background the pixels of the shadow band outside the rounded
        // rectangles would not stay transparent.
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedSize(450 + 2 * kShadow, 254 + 2 * kShadow);
    }

protected:
    // Draws twelve nested rounded rectangles from the outermost inwards; they overlap, so the
    // darkness adds up towards the body. Alpha is 26 times strength squared: at i = 12 strength is
    // 1/13 and alpha truncates to 0, at i = 1 strength is 12/13 and alpha is 22.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        const QRect body = rect().marginsRemoved(QMargins(kShadow, kShadow, kShadow, kShadow));
        for (int i = kShadow; i > 0; --i) {
            const qreal strength = 1.0 - static_cast<qreal>(i) / (kShadow + 1);
            painter.setBrush(QColor(0, 0, 0, static_cast<int>(26 * strength * strength)));
            // Each ring grows by i on every side and is moved 2 pixels down, so the shadow is
            // heavier below the body; the corner radius grows with it, 4 + i.
            painter.drawRoundedRect(QRectF(body).adjusted(-i, -i + 2, i, i + 2), 4 + i, 4 + i);
        }
        // Painted last, the white body covers the inner part of every ring.
        painter.fillRect(body, Qt::white);
    }
};

// Qt picks the first family in the list that is installed; pixel sizes keep the text the same
// height on any screen resolution.
QFont DialogFont(int pixels, bool underline = false) {
    QFont font;
    font.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"),
                      QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans")});
    font.setPixelSize(pixels);
    font.setUnderline(underline);
    return font;
}

// Fixed widths put the radios in columns at known offsets: 84 for the label, then 82 per format
// choice.
QRadioButton* ThemedRadio(const char* text, int width, QButtonGroup& group, QHBoxLayout* row) {
    QRadioButton* radio = Radio(text, group, row);
    radio->setFixedWidth(width);
    return radio;
}

// The object name is what the dialog's style sheet selects with #ok and #cancel.
QPushButton* ThemedButton(const char* text, const char* name) {
    auto* button = new QPushButton(QString::fromUtf8(text));
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(92, 30);
    return button;
}

// The settings dialog with the look of its layout file, written by hand.
void ThemedOnce() {
    ShadowedDialog dialog;
    dialog.setFont(DialogFont(14));
    // Set on the top-level dialog, the sheet reaches every child; rules keyed by object name apply
    // only to the widgets named that way below.
    dialog.setStyleSheet(QStringLiteral(
        "#body { border: 1px solid #C9D7F0; }"
        "#caption { background: #2F7BF5; }"
        "#title { color: #FFFFFF; }"
        "#close { border: none; background: transparent; }"
        "#close:hover { background: #4A8DF7; } #close:pressed { background: #1F62D0; }"
        "QLabel, QRadioButton { color: #333333; }"
        "QRadioButton { spacing: 8px; }"
        "QRadioButton::indicator { width: 16px; height: 16px; image: url(:/skin/SetAttrWnd/radio.png); }"
        "QRadioButton::indicator:checked { image: url(:/skin/SetAttrWnd/radio_sel.png); }"
        "#path { color: #2F7BF5; }"
        "#folder { border: none; border-radius: 3px; background: transparent; }"
        "#folder:hover { background: #EAF1FE; }"
        "#ok { border: none; border-radius: 3px; color: #FFFFFF; background: #2F7BF5; }"
        "#ok:hover { background: #4A8DF7; } #ok:pressed { background: #1F62D0; }"
        "#cancel { border: 1px solid #C3C8D0; border-radius: 3px; color: #333333; background: #FFFFFF; }"
        "#cancel:hover { background: #F2F5FA; } #cancel:pressed { background: #E4E8EE; }"));
    auto* outer = new QVBoxLayout(&dialog);
    outer->setContentsMargins(ShadowedDialog::kShadow, ShadowedDialog::kShadow, ShadowedDialog::kShadow,
                              ShadowedDialog::kShadow);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("body"));
    // A plain QWidget draws no style-sheet background or border without this attribute; the same
    // holds for the caption.
    body->setAttribute(Qt::WA_StyledBackground);
    outer->addWidget(body);
    auto* column = new QVBoxLayout(body);
    // The 1-pixel margins leave room for the 1-pixel border of #body, so the caption does not
    // cover it.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    auto* caption = new QWidget;
    caption->setObjectName(QStringLiteral("caption"));
    caption->setAttribute(Qt::WA_StyledBackground);
    caption->setFixedHeight(40);
    auto* captionRow = new QHBoxLayout(caption);
    // No right margin, so the 40 by 40 close button sits flush with the caption's right end and
    // fills its height.
    captionRow->setContentsMargins(18, 0, 0, 0);
    auto* title = new QLabel(QStringLiteral("保存设置"));
    title->setObjectName(QStringLiteral("title"));
    title->setFont(DialogFont(16));
    captionRow->addWidget(title);
    captionRow->addStretch();
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("close"));
    close->setToolTip(QStringLiteral("关闭"));
    close->setFixedSize(40, 40);
    close->setIcon(QIcon(QStringLiteral(":/skin/base/close_white.png")));
    close->setIconSize(QSize(12, 12));
    captionRow->addWidget(close);
    column->addWidget(caption);

    auto* form = new QVBoxLayout;
    form->setContentsMargins(34, 22, 30, 0);
    form->setSpacing(10);
    QButtonGroup formats, paths;
    auto* formatRow = new QHBoxLayout;
    // Spacing is zero because the fixed widths of labels and radios already set the gaps.
    formatRow->setSpacing(0);
    auto* formatLabel = new QLabel(QStringLiteral("输出格式："));
    formatLabel->setFixedWidth(84);
    formatRow->addWidget(formatLabel);
    ThemedRadio("DOC", 82, formats, formatRow)->setChecked(true);
    ThemedRadio("DOCX", 82, formats, formatRow);
    ThemedRadio("TXT", 82, formats, formatRow);
    formatRow->addStretch();
    form->addLayout(formatRow);
    auto* pathRow = new QHBoxLayout;
    pathRow->setSpacing(0);
    auto* pathLabel = new QLabel(QStringLiteral("保存途径："));
    pathLabel->setFixedWidth(84);
    pathRow->addWidget(pathLabel);
    ThemedRadio("默认路径", 110, paths, pathRow)->setChecked(true);
    ThemedRadio("自定义", 96, paths, pathRow);
    pathRow->addStretch();
    form->addLayout(pathRow);
    auto* folderRow = new QHBoxLayout;
    // The 84-pixel left margin equals the label width, so the path lines up under the first radio
    // of each row.
    folderRow->setContentsMargins(84, 0, 0, 0);
    folderRow->setSpacing(6);
    auto* path = new QLabel(QStringLiteral("/home/user/Desktop/NimbusOCR文字识别结果"));
    path->setObjectName(QStringLiteral("path"));
    path->setFont(DialogFont(12, true));
    // Stretch factor 1 lets the path take all spare width, which pushes the folder button to the
    // right end.
    folderRow->addWidget(path, 1);
    auto* folder = new QToolButton;
    folder->setObjectName(QStringLiteral("folder"));
    folder->setToolTip(QStringLiteral("选择文件夹"));
    folder->setFixedSize(28, 28);
    folder->setIcon(QIcon(QStringLiteral(":/skin/SetAttrWnd/folder.png")));
    folder->setIconSize(QSize(20, 20));
    folderRow->addWidget(folder);
    form->addLayout(folderRow);
    form->addStretch();
    // Giving the form the spare height keeps the button row at the bottom of the body.
    column->addLayout(form, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 14, 30, 20);
    buttons->setSpacing(12);
    buttons->addStretch();
    QPushButton* ok = ThemedButton("确定", "ok");
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(ThemedButton("取消", "cancel"));
    column->addLayout(buttons);

    dialog.show();
    dialog.repaint();
    QApplication::processEvents();
    Grab(&dialog, "themed");
    dialog.hide();
}

}  // namespace

int main(int argc, char** argv) {
    // Runs without a display by default; a platform the user already chose is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // Default 101 runs; a non-numeric argument parses as 0 and is raised to 1.
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 101;
    // The option is only read after a run count, for example "skin_bench 50 --grab /tmp/shots".
    if (argc > 3 && QLatin1String(argv[2]) == QLatin1String("--grab")) {
        grabFolder = QString::fromLocal8Bit(argv[3]);
    }
    // Comes before the warm-up because the skin window and the ":/skin/..." pictures of the themed
    // reference are both read from the registered package.
    nimbus::skin::RegisterSkinPackage();  // the references read the same pictures

    // Warm-up: fonts, the resource tree and the image cache are loaded once per process.
    SettingsWindowOnce();
    HandWrittenOnce();
    ThemedOnce();
    // From here on Grab saves nothing, so the timed runs below write no pictures.
    grabFolder.clear();

    // Each skin window measured, with its goal in milliseconds (the main window joins here).
    const struct {
        const char* name;
        void (*once)();
        double goalMs;
    } windows[] = {
        {"settings window (SetAttrWnd.xml)", SettingsWindowOnce, 30.0},
    };

    // Both references are timed before the skin windows, each as the median over the same number
    // of runs.
    const double plain = MedianMs(runs, HandWrittenOnce);
    const double reference = MedianMs(runs, ThemedOnce);
    std::printf("runs: %d (median of each)\n", runs);
    std::printf("%-44s %8.3f ms\n", "reference, hand-written, stock look", plain);
    std::printf("%-44s %8.3f ms\n", "reference, hand-written, the layout's look", reference);
    for (const auto& w : windows) {
        double median = MedianMs(runs, w.once);
        // The first ratio compares against the reference with the same look, the second against
        // the stock look; for example 24 ms against a 12 ms themed reference prints 2.00. The goal
        // test is strict: exactly 30 ms counts as missed.
        std::printf("%-44s %8.3f ms  ratio %.2f (%.2f of the stock look)  goal < %.0f ms: %s\n", w.name,
                    median, median / reference, median / plain, w.goalMs,
                    median < w.goalMs ? "met" : "MISSED");
    }
    return 0;
}
