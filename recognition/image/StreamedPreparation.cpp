#include "recognition/image/StreamedPreparation.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <numeric>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "recognition/image/AreaScaler.h"
#include "recognition/image/JpegRows.h"
#include "recognition/image/PngRows.h"

namespace nimbus::ocr {

namespace {

using Result = StreamedImage::Result;

// Pictures of at least this many pixels are decoded on a thread of their own.
constexpr long long kDecodeAsideMinPixels = 2'000'000;
// Rows travel between the threads in batches, a few batches at a time.
constexpr int kRowsPerBatch = 32;
constexpr int kBatches = 4;

// Shrinks rows with the scaler into the writer. Take is false when the writer failed.
class Shrinker {
public:
    Shrinker(int width, int height, int channels, const UploadSize& target, JpegMemoryWriter& writer)
        : scaler_(width, height, target.width, target.height, channels), writer_(writer) {}

    bool Take(const std::uint8_t* row) {
        const std::uint8_t* done = scaler_.Push(row);
        return done == nullptr || writer_.WriteRow(done);
    }

    StreamedImage Finish() {
        if (!writer_.Finish()) {
            return {Result::SendOriginal, {}};
        }
        return {Result::Encoded, writer_.Take()};
    }

private:
    AreaScaler scaler_;
    JpegMemoryWriter& writer_;
};

// Rows from the reader, shrunk by the scaler, into the writer, all on this thread.
template <typename Reader>
StreamedImage PumpHere(Reader& reader, int width, int height, int channels, Shrinker& shrinker) {
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * static_cast<std::size_t>(channels));
    for (int y = 0; y < height; ++y) {
        if (!reader.ReadRow(row.data())) {
            return {Result::Refused, {}};
        }
        if (!shrinker.Take(row.data())) {
            return {Result::SendOriginal, {}};
        }
    }
    return shrinker.Finish();
}

// The same, with the rows decoded on a thread of their own while this one shrinks and encodes
// the rows before them: on a large picture each side takes about as long as the other. The
// rows arrive in order, so the result is the same to the byte.
template <typename Reader>
StreamedImage PumpAside(Reader& reader, int width, int height, int channels, Shrinker& shrinker) {
    const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    const std::size_t batchBytes = rowBytes * kRowsPerBatch;
    std::vector<std::uint8_t> memory(batchBytes * kBatches);
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::pair<int, int>> filled;  // batch, rows in it: in the picture's order
    std::vector<int> empty(kBatches);
    std::iota(empty.begin(), empty.end(), 0);
    bool readFailed = false;
    bool stop = false;

    auto decode = [&] {
        for (int y = 0; y < height;) {
            int batch = 0;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stop || !empty.empty(); });
                if (stop) {
                    return;
                }
                batch = empty.back();
                empty.pop_back();
            }
            const int rows = std::min(kRowsPerBatch, height - y);
            bool read = true;
            for (int r = 0; r < rows && read; ++r) {
                read = reader.ReadRow(memory.data() + batch * batchBytes + r * rowBytes);
            }
            {
                std::lock_guard lock(mutex);
                if (read) {
                    filled.emplace_back(batch, rows);
                } else {
                    readFailed = true;
                }
            }
            changed.notify_all();
            if (!read) {
                return;
            }
            y += rows;
        }
    };
    std::thread decoder;
    try {
        decoder = std::thread(decode);
    } catch (const std::system_error&) {
        return PumpHere(reader, width, height, channels, shrinker);  // no thread to spare
    }

    Result failure = Result::Encoded;
    for (int y = 0; y < height && failure == Result::Encoded;) {
        std::pair<int, int> next;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return readFailed || !filled.empty(); });
            if (filled.empty()) {
                failure = Result::Refused;
                break;
            }
            next = filled.front();
            filled.pop_front();
        }
        for (int r = 0; r < next.second && failure == Result::Encoded; ++r) {
            if (!shrinker.Take(memory.data() + next.first * batchBytes + r * rowBytes)) {
                failure = Result::SendOriginal;
            }
        }
        {
            std::lock_guard lock(mutex);
            empty.push_back(next.first);
        }
        changed.notify_all();
        y += next.second;
    }
    {
        std::lock_guard lock(mutex);
        stop = true;
    }
    changed.notify_all();
    decoder.join();
    if (failure != Result::Encoded) {
        return {failure, {}};
    }
    return shrinker.Finish();
}

// Rows from the reader, shrunk by the scaler, into the writer.
template <typename Reader>
StreamedImage Pump(Reader& reader, int width, int height, int channels, const UploadSize& target,
                   JpegMemoryWriter& writer) {
    Shrinker shrinker(width, height, channels, target, writer);
    if (static_cast<long long>(width) * height >= kDecodeAsideMinPixels) {
        return PumpAside(reader, width, height, channels, shrinker);
    }
    return PumpHere(reader, width, height, channels, shrinker);
}

bool Enlarges(const UploadSize& target, int width, int height) {
    return target.width > width || target.height > height;
}

// The smallest n for which the decoder's n/8 size still covers the target (it rounds up).
int EighthsFor(int width, int height, const UploadSize& target) {
    for (int n = 1; n < 8; ++n) {
        const auto scaled = [n](int side) { return (static_cast<long long>(side) * n + 7) / 8; };
        if (scaled(width) >= target.width && scaled(height) >= target.height) {
            return n;
        }
    }
    return 8;
}

}  // namespace

StreamedImage StreamJpeg(std::FILE* file, SizePlan plan) {
    JpegRowReader reader(file);
    if (!reader.ReadHeader()) {
        return {Result::Refused, {}};
    }
    const std::optional<UploadSize> target = plan(reader.Width(), reader.Height());
    if (!target) {
        return {Result::Refused, {}};
    }
    if (target->sendAsIs) {
        return {Result::SendOriginal, {}};
    }
    // CMYK (often stored inverted) and tiny pictures that must grow take the general path.
    if (!(reader.IsGrey() || reader.IsColour()) || Enlarges(*target, reader.Width(), reader.Height())) {
        return {Result::NotStreamed, {}};
    }
    const bool grey = reader.IsGrey();
    if (!reader.Start(EighthsFor(reader.Width(), reader.Height(), *target), grey)) {
        return {Result::Refused, {}};
    }
    const int channels = grey ? 1 : 3;
    JpegMemoryWriter writer;
    if (!writer.Start(target->width, target->height, channels, kUploadJpegQuality, reader.DensityUnit(),
                      reader.DensityX(), reader.DensityY())) {
        return {Result::SendOriginal, {}};
    }
    return Pump(reader, reader.OutputWidth(), reader.OutputHeight(), channels, *target, writer);
}

StreamedImage StreamPng(std::FILE* file, SizePlan plan) {
    PngRowReader reader(file);
    if (!reader.ReadHeader()) {
        return {Result::Refused, {}};
    }
    const std::optional<UploadSize> target = plan(reader.Width(), reader.Height());
    if (!target) {
        return {Result::Refused, {}};
    }
    // Interlaced pictures arrive in passes, not rows; tiny ones must grow.
    if (reader.Interlaced() || Enlarges(*target, reader.Width(), reader.Height()) || !reader.Start()) {
        return {Result::NotStreamed, {}};
    }
    JpegMemoryWriter writer;
    // JPEG keeps the resolution in dots per centimetre.
    const int unit = reader.DotsPerMeterX() > 0 && reader.DotsPerMeterY() > 0 ? 2 : 0;
    if (!writer.Start(target->width, target->height, reader.Channels(), kUploadJpegQuality, unit,
                      (reader.DotsPerMeterX() + 50) / 100, (reader.DotsPerMeterY() + 50) / 100)) {
        return {Result::SendOriginal, {}};
    }
    return Pump(reader, reader.Width(), reader.Height(), reader.Channels(), *target, writer);
}

}  // namespace nimbus::ocr
