// The compare view's picture on a large scanned page, headless:
//   compare_bench [runs]
// Times (median of runs) for painting an A4 page at 300 dpi shown fitted into a window, for
// a quarter turn and for a page change, each against a reference run in the same process
// that paints the way a plain image widget would (the full bitmap smoothly scaled on every
// paint). Then the peak memory of the process after a 9000 x 9000 page was shown, turned
// five times and zoomed (goal: under 1 GiB).

#include <sys/resource.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "bench/Timing.h"
#include "ui/RotateImage.h"
#include "ui/compare/PageImage.h"

namespace {

namespace fs = std::filesystem;

using nimbus::bench::MedianMs;

double PeakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

fs::path WritePage(const fs::path& folder, const char* name, QSize size) {
    QImage page(size, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.setPen(QPen(Qt::black, std::max(2, size.height() / 700)));
    for (int y = size.height() / 20; y < size.height() * 19 / 20; y += size.height() / 45) {
        painter.drawLine(size.width() / 10, y, size.width() * 9 / 10, y);
    }
    painter.end();
    const fs::path file = folder / name;
    page.save(QString::fromStdString(file.string()), "PNG");
    return file;
}

// What a plain widget does: the whole bitmap scaled smoothly on every paint.
class PlainImage : public QWidget {
public:
    QImage image;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(rect(), image.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const fs::path folder = fs::temp_directory_path() / "nimbus-compare-bench";
    fs::create_directories(folder);
    const fs::path a4 = WritePage(folder, "a4.png", {2480, 3508});
    const fs::path a4b = WritePage(folder, "a4b.png", {2480, 3508});

    const QSize area(700, 900);
    nimbus::CRotateImageUI control;
    control.SetImage(a4);
    const QSize fitted = nimbus::FitSize(control.ImageSize(), area);
    control.setFixedSize(fitted);
    control.show();
    PlainImage plain;
    plain.image = nimbus::LoadShownImage(a4);
    plain.setFixedSize(control.size());
    plain.show();
    QImage target(control.size(), QImage::Format_ARGB32_Premultiplied);

    const double paint = MedianMs(runs, [&] { control.render(&target); });
    const double paintRef = MedianMs(runs, [&] { plain.render(&target); });
    const double turn = MedianMs(runs, [&] {
        control.Rotate();
        control.setFixedSize(control.size().transposed());
        control.render(&target);
    });
    const double turnRef = MedianMs(runs, [&] {
        plain.image = nimbus::RotatedImage(plain.image, 1);
        plain.setFixedSize(plain.size().transposed());
        plain.render(&target);
    });
    int page = 0;
    const double change = MedianMs(runs, [&] {
        control.SetImage(++page % 2 ? a4b : a4);
        control.render(&target);
    });
    const double changeRef = MedianMs(runs, [&] {
        plain.image = nimbus::LoadShownImage(++page % 2 ? a4b : a4);
        plain.render(&target);
    });
    const double decode =
        MedianMs(runs, [&] { plain.image = nimbus::LoadShownImage(++page % 2 ? a4b : a4); });
    std::printf("A4 page at 300 dpi (2480 x 3508) shown at %d x %d, median of %d runs\n", fitted.width(),
                fitted.height(), runs);
    std::printf("  repaint      %8.2f ms   plain widget %8.2f ms   ratio %.3f\n", paint, paintRef,
                paint / paintRef);
    std::printf("  quarter turn %8.2f ms   plain widget %8.2f ms   ratio %.3f\n", turn, turnRef,
                turn / turnRef);
    std::printf(
        "  page change  %8.2f ms   plain widget %8.2f ms   ratio %.3f   (reading the file alone %.2f ms)\n",
        change, changeRef, change / changeRef, decode);
    plain.image = QImage();
    control.SetImage({});

    const double before = PeakMiB();
    const fs::path huge = WritePage(folder, "huge.png", {9000, 9000});
    const double afterWriting = PeakMiB();
    control.SetImage(huge);
    control.setFixedSize(nimbus::FitSize(control.ImageSize(), area));
    control.render(&target);
    for (int i = 0; i < 4; ++i) {
        control.Rotate();
        control.setFixedSize(control.size().transposed());
        control.render(&target);
    }
    // One more turn, then zooming: new scaled copies need the full bitmap turned.
    control.Rotate();
    control.setFixedSize(control.size().transposed());
    for (int i = 0; i < 5; ++i) {
        control.setFixedSize(*nimbus::ZoomedIn(control.size()));
        QImage zoomed(control.size(), QImage::Format_ARGB32_Premultiplied);
        control.render(&zoomed);
    }
    std::printf(
        "9000 x 9000 page: peak %.0f MiB (before the page %.0f MiB, after drawing its file %.0f MiB); "
        "goal under 1024 MiB\n",
        PeakMiB(), before, afterWriting);
    fs::remove_all(folder);
    return 0;
}
