#include "recognition/pdf/ProcessPdf.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include "recognition/pdf/PdfDocument.h"
#include "recognition/pdf/PdfSignature.h"

namespace nimbus::recognition {

namespace {

bool HaveJpegEncoder() {
    return QImageWriter::supportedImageFormats().contains("jpeg");
}

// JPEG at the encoder's default quality. The pixels are blue, green, red, alpha in memory
// with alpha 255 everywhere, which is exactly QImage's RGB32 layout on little-endian.
bool EncodeJpeg(const PdfPageRenderer& renderer, QByteArray& out) {
    const auto& pixels = renderer.Pixels();
    const int width = renderer.Width();
    const int height = renderer.Height();
    if (pixels.empty() || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
        return false;
    }
    const QImage image(pixels.data(), width, height, width * 4, QImage::Format_RGB32);
    QBuffer buffer(&out);
    if (!buffer.open(QIODevice::WriteOnly)) {
        return false;
    }
    QImageWriter writer(&buffer, "jpeg");
    return writer.write(image);
}

// Writes the bytes by the path's own bytes, so any file name the system allows works.
bool WriteFile(const std::filesystem::path& path, const QByteArray& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        return false;
    }
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            ::close(fd);
            ::unlink(path.c_str());
            return false;
        }
        data += written;
        left -= written;
    }
    if (::close(fd) != 0) {
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

void RunPages(PdfDocument& document, int pageCount, int fileIndex, const std::filesystem::path& workFolder,
              const PdfPageAction& pageAction, const PdfProgressNotice& progressNotice, int& reached) {
    PdfPageRenderer& renderer = document.Renderer();
    for (int page = 1; page <= pageCount; ++page) {
        if (progressNotice) {
            progressNotice(fileIndex, page, pageCount);
        }
        QByteArray jpeg;
        const bool rendered =
            renderer.LoadPage(1.0f, 1.0f, page - 1, 0) && renderer.RenderPage() && EncodeJpeg(renderer, jpeg);
        renderer.ReleasePage();
        // One page's pixels at a time, including MuPDF's cache of decoded pictures.
        document.ReleaseCachedResources();
        if (!rendered) {
            break;
        }
        const std::filesystem::path file = workFolder / (std::to_string(page) + ".jpg");
        if (!WriteFile(file, jpeg)) {
            break;
        }
        jpeg.clear();
        reached = 1;
        if (pageAction) {
            pageAction(file, fileIndex, page, pageCount);
        }
    }
}

}  // namespace

int ProcessPdf(const std::filesystem::path& path, int fileIndex, const std::filesystem::path& workFolder,
               const PdfPageAction& pageAction, const PdfProgressNotice& progressNotice) {
    if (path.empty() || !HaveJpegEncoder() || !HasPdfSignature(path)) {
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
    try {
        RunPages(document, pageCount, fileIndex, workFolder, pageAction, progressNotice, reached);
    } catch (...) {
        // The callbacks belong to the caller; whatever they threw ends this file's loop.
    }
    return reached;
}

}  // namespace nimbus::recognition
