// Preparing images for upload, against ImageMagick's convert doing the same job on the same
// files in the same run:
//   convert IN -resize 4096x4096 -quality 75 OUT.jpg
// Prints the median time of each and the ratio ours / ImageMagick (goal: at most 1.0).
//
// Usage: ocr_prepare_bench [path to convert] [rounds]

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <QImage>
#include <QPainter>

#include "recognition/ImagePreparer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A photo-like picture: smooth shading with sensor-like noise, which JPEG finds hard.
QImage MakePhoto(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-12, 12);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            int r = (x * 255 / width) + noise(random);
            int g = (y * 255 / height) + noise(random);
            int b = ((x + y) * 127 / (width + height)) + 64 + noise(random);
            line[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    return image;
}

// A scanned page: white paper, lines of dark word-like blocks.
QImage MakeScan(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    std::mt19937 random(11);
    std::uniform_int_distribution<int> word(40, 260);
    std::uniform_int_distribution<int> ink(0, 60);
    for (int y = 300; y + 50 < height - 300; y += 90) {
        for (int x = 300; x < width - 600;) {
            int w = word(random);
            int k = ink(random);
            painter.fillRect(x, y, w, 50, QColor(k, k, k));
            x += w + 35;
        }
    }
    painter.end();
    return image;
}

double Seconds(const std::function<bool()>& job, bool& ok) {
    auto start = Clock::now();
    ok = job() && ok;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool RunConvert(const std::string& convert, const fs::path& in, const fs::path& out) {
    std::vector<std::string> args = {convert,    in.string(), "-resize",   "4096x4096",
                                     "-quality", "75",        out.string()};
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, convert.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const std::string convert = argc > 1 ? argv[1] : "/usr/bin/convert";
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    if (access(convert.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "ImageMagick's convert not found at %s\n", convert.c_str());
        return 2;
    }
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/ocr-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        return 2;
    const fs::path folder = pattern;
    setenv("TMPDIR", folder.c_str(), 1);  // tempFile.jpg goes to a private folder below it

    struct Input {
        const char* what;
        fs::path file;
    };
    const Input inputs[] = {{"5000x3000 JPEG photo", folder / "photo.jpg"},
                            {"6000x4000 PNG scan", folder / "scan.png"}};
    bool ok = MakePhoto(5000, 3000).save(QString::fromStdString(inputs[0].file.string()), "JPEG", 90) &&
              MakeScan(6000, 4000).save(QString::fromStdString(inputs[1].file.string()), "PNG");
    if (!ok) {
        std::fprintf(stderr, "could not write the test images\n");
        return 2;
    }

    std::printf("image preparation for upload, median of %d rounds (ratio = ours / ImageMagick)\n", rounds);
    double worst = 0;
    for (const Input& input : inputs) {
        const fs::path out = folder / "magick.jpg";
        std::vector<double> ours, magick;
        // One warm-up of each (page cache, plugin loading), then alternate.
        ok = nimbus::ocr::PrepareImage(input.file).has_value() && RunConvert(convert, input.file, out) && ok;
        for (int i = 0; i < rounds; ++i) {
            ours.push_back(Seconds([&] { return nimbus::ocr::PrepareImage(input.file).has_value(); }, ok));
            magick.push_back(Seconds([&] { return RunConvert(convert, input.file, out); }, ok));
        }
        if (!ok) {
            std::fprintf(stderr, "a run failed for %s\n", input.what);
            return 1;
        }
        const double ratio = Median(ours) / Median(magick);
        worst = std::max(worst, ratio);
        std::printf("%-22s ours %7.1f ms  ImageMagick %7.1f ms  ratio %.2f\n", input.what,
                    Median(ours) * 1000, Median(magick) * 1000, ratio);
    }
    std::printf("worst ratio %.2f (goal <= 1.00)\n", worst);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
