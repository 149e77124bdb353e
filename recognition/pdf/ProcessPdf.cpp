#include "recognition/pdf/ProcessPdf.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>

#include "recognition/pdf/PdfDocument.h"

namespace nimbus::recognition {

namespace {

constexpr double kInchesPerMeter = 1 / 0.0254;
constexpr int kMinOcrDpi = 70;
// A document whose pages keep failing (a page tree that claims two billion pages, say) is
// given up after this many failures in a row; every failed page is still handed over.
constexpr int kFailuresInARowToGiveUp = 16;

bool EncodeJpeg(const QImage& image, QByteArray& out) {
    QBuffer buffer(&out);
    if (!buffer.open(QIODevice::WriteOnly)) {
        return false;
    }
    QImageWriter writer(&buffer, "jpeg");
    return writer.write(image);  // the encoder's default quality
}

// Writes the bytes by the path's own bytes, so any file name the system allows works.
// Returns the reason of a failure, or "".
std::string WriteFile(const std::filesystem::path& path, const QByteArray& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        return std::strerror(errno);
    }
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            const std::string why = written < 0 ? std::strerror(errno) : "nothing written";
            ::close(fd);
            ::unlink(path.c_str());
            return why;
        }
        data += written;
        left -= written;
    }
    if (::close(fd) != 0) {
        const std::string why = std::strerror(errno);
        ::unlink(path.c_str());
        return why;
    }
    return "";
}

// The renderer's pixels as an image that owns them. MuPDF's blue, green, red, alpha bytes
// with alpha 255 everywhere are exactly QImage's RGB32 layout on little-endian.
QImage TakeImage(PdfPageRenderer& renderer) {
    const int width = renderer.Width();
    const int height = renderer.Height();
    const double dotsPerMeter = renderer.PixelsPerPoint() * 72.0 * kInchesPerMeter;
    auto* pixels = new std::vector<std::uint8_t>(renderer.TakePixels());
    if (pixels->size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
        delete pixels;
        return QImage();
    }
    QImage image(
        pixels->data(), width, height, static_cast<qsizetype>(width) * 4, QImage::Format_RGB32,
        [](void* owned) { delete static_cast<std::vector<std::uint8_t>*>(owned); }, pixels);
    image.setDotsPerMeterX(static_cast<int>(std::lround(dotsPerMeter)));
    image.setDotsPerMeterY(static_cast<int>(std::lround(dotsPerMeter)));
    return image;
}

bool LoadForOcr(PdfPageRenderer& renderer, int index) {
    const PdfPageRenderer::Limits limits{kOcrPageMaxSide, kOcrPagePixelBudget};
    if (!renderer.LoadPage(1.0f, 1.0f, index, 0, limits)) {
        return false;
    }
    const float zoom = static_cast<float>(OcrRenderDpi(renderer.PictureDpi())) / 72.0f;
    return renderer.SetZoom(zoom, zoom, limits);
}

void RenderOnePage(PdfDocument& document, const PdfPageOptions& options,
                   const std::filesystem::path& workFolder, PdfPage& page) {
    PdfPageRenderer& renderer = document.Renderer();
    const int index = page.number - 1;
    const bool loaded =
        options.servicePages ? renderer.LoadPage(1.0f, 1.0f, index, 0) : LoadForOcr(renderer, index);
    if (loaded && renderer.RenderPage()) {
        page.pixels = TakeImage(renderer);
    }
    renderer.ReleasePage();
    // One page's pixels at a time, including MuPDF's cache of decoded pictures.
    document.ReleaseCachedResources();
    if (page.pixels.isNull()) {
        page.problem = "the page cannot be rendered";
        return;
    }
    if (!options.servicePages && !options.savePages) {
        return;
    }
    QByteArray jpeg;
    const std::filesystem::path file = workFolder / (std::to_string(page.number) + ".jpg");
    std::string why = EncodeJpeg(page.pixels, jpeg) ? WriteFile(file, jpeg) : "no JPEG encoder";
    if (why.empty()) {
        page.file = file;
    } else if (options.servicePages) {
        // The saved page is what the service gets: without it the page cannot go.
        page.pixels = QImage();
        page.problem = "the page image cannot be saved: " + why;
    }
}

}  // namespace

int OcrRenderDpi(float pictureDpi) {
    if (pictureDpi > 0 && std::isfinite(pictureDpi)) {
        return std::max(kMinOcrDpi, static_cast<int>(std::lround(pictureDpi)));
    }
    return kOcrPageDpi;
}

int ProcessPdf(const std::filesystem::path& path, int fileIndex, const std::filesystem::path& workFolder,
               const PdfPageOptions& options, const PdfPageAction& pageAction,
               const PdfProgressNotice& progressNotice) {
    if (path.empty()) {
        return 0;
    }
    PdfDocument document;
    if (document.Open(path) != PdfDocument::kOpened || document.NeedsPassword()) {
        return 0;
    }
    const int pageCount = document.PageCount();
    if (pageCount <= 0) {
        return 0;
    }
    int reached = 0;
    int failuresInARow = 0;
    for (int number = 1; number <= pageCount && failuresInARow < kFailuresInARowToGiveUp; ++number) {
        if (options.stopRequested && options.stopRequested()) {
            break;
        }
        if (progressNotice) {
            progressNotice(fileIndex, number, pageCount);
        }
        PdfPage page;
        page.fileIndex = fileIndex;
        page.number = number;
        page.count = pageCount;
        RenderOnePage(document, options, workFolder, page);
        if (page.problem.empty()) {
            reached = 1;
            failuresInARow = 0;
        } else {
            ++failuresInARow;
        }
        if (pageAction) {
            pageAction(page);
        }
    }
    return reached;
}

}  // namespace nimbus::recognition
