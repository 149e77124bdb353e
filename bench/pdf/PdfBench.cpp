// Rendering every page of a real PDF to JPEG through ProcessPdf, against the same work done
// by MuPDF's and libjpeg-turbo's own tools in the same run: `mutool draw -r 72` to PPM, each
// page then encoded by `cjpeg -quality 75`; and the peak resident memory of a 100-page job
// against a 1-page job (each measured in a fresh child process). The two sides of the time
// comparison run in pairs; the ratios of the pairs are printed as minimum, median, maximum.
//
//   pdf_bench [PDF] [PAIRS]   default: the shared-mime-info reference PDF that Debian ships; 5
//
// Goals: time ratio (ProcessPdf / mutool + cjpeg) median <= 0.6; memory ratio (100 pages /
// 1 page) <= 1.1.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include "recognition/pdf/ProcessPdf.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kDefaultPdf = "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf";
constexpr int kRounds = 3;      // memory jobs
constexpr int kSpeedPairs = 5;  // timed pairs, unless the command line names another number

// Renders every page at 72 dpi to PPM with mutool, then encodes each with cjpeg at quality 75.
constexpr const char* kReferenceScript =
    "mutool draw -q -r 72 -o \"$1/p%d.ppm\" \"$2\" && "
    "for f in \"$1\"/p*.ppm; do cjpeg -quality 75 -outfile \"${f%.ppm}.jpg\" \"$f\" || exit 1; done";

struct ChildResult {
    bool ok = false;
    double seconds = 0;
};

// Runs the program (no shell) and reports its wall time.
ChildResult RunChild(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (std::string& arg : copy) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    ChildResult result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 01 /*O_WRONLY*/, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 01 /*O_WRONLY*/, 0);
    const auto start = Clock::now();
    pid_t child = 0;
    const int started = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) {
        return result;
    }
    int status = 0;
    if (waitpid(child, &status, 0) < 0) {
        return result;
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

// The high-water mark of this process's own memory (VmHWM). Unlike ru_maxrss it does not
// carry over what the parent had resident when it spawned us.
bool WritePeakResident(const fs::path& file) {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) {
        return false;
    }
    char line[256];
    long kib = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) {
            break;
        }
    }
    std::fclose(status);
    FILE* out = std::fopen(file.c_str(), "w");
    if (out == nullptr) {
        return false;
    }
    const bool written = std::fprintf(out, "%ld\n", kib) > 0;
    return std::fclose(out) == 0 && written && kib > 0;
}

long ReadPeakResident(const fs::path& file) {
    FILE* in = std::fopen(file.c_str(), "r");
    long kib = 0;
    if (in != nullptr) {
        if (std::fscanf(in, "%ld", &kib) != 1) {
            kib = 0;
        }
        std::fclose(in);
    }
    return kib;
}

// The job's page loop with a page action that does nothing. Returns the number of pages.
int RunJob(const fs::path& pdf, const fs::path& work) {
    int pages = 0;
    nimbus::recognition::ProcessPdf(
        pdf, 0, work, {}, [&](const nimbus::recognition::PdfPage&) { ++pages; }, nullptr);
    return pages;
}

// A PDF of `count` pages taken round-robin from `source`, so the pages are real typeset text.
bool MakeRepeatedPdf(const fs::path& source, int count, const fs::path& target) {
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (ctx == nullptr) {
        return false;
    }
    pdf_document* from = nullptr;
    pdf_document* to = nullptr;
    pdf_graft_map* map = nullptr;
    bool ok = false;
    fz_var(from);
    fz_var(to);
    fz_var(map);
    fz_var(ok);
    fz_try(ctx) {
        from = pdf_open_document(ctx, source.c_str());
        to = pdf_create_document(ctx);
        map = pdf_new_graft_map(ctx, to);
        const int available = pdf_count_pages(ctx, from);
        for (int i = 0; i < count && available > 0; ++i) {
            pdf_graft_mapped_page(ctx, map, -1, from, i % available);
        }
        pdf_write_options options = pdf_default_write_options;
        options.do_compress = 1;
        pdf_save_document(ctx, to, target.c_str(), &options);
        ok = available > 0;
    }
    fz_always(ctx) {
        pdf_drop_graft_map(ctx, map);
        pdf_drop_document(ctx, to);
        pdf_drop_document(ctx, from);
    }
    fz_catch(ctx) {
        ok = false;
    }
    fz_drop_context(ctx);
    return ok;
}

// A page as a scanner delivers it: an A4 picture at 150 dpi, different on every page.
QByteArray ScannedPageJpeg(int page) {
    QImage image(1240, 1754, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    unsigned seed = 2654435761u * static_cast<unsigned>(page + 1);
    for (int line = 0; line < 60; ++line) {
        for (int word = 0; word < 12; ++word) {
            seed = seed * 1103515245u + 12345u;
            const int width = 30 + static_cast<int>(seed % 60);
            painter.fillRect(100 + word * 88, 120 + line * 25, width, 12, QColor(40, 40, 40));
        }
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// A PDF of `count` scanned pages, each one JPEG image covering an A4 page.
bool MakeScannedPdf(int count, const fs::path& target) {
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (ctx == nullptr) {
        return false;
    }
    pdf_document* doc = nullptr;
    bool ok = false;
    fz_var(doc);
    fz_var(ok);
    fz_try(ctx) {
        doc = pdf_create_document(ctx);
        for (int i = 0; i < count; ++i) {
            const QByteArray jpeg = ScannedPageJpeg(i);
            fz_buffer* data =
                fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                                               static_cast<size_t>(jpeg.size()));
            fz_image* image = fz_new_image_from_buffer(ctx, data);
            fz_drop_buffer(ctx, data);
            pdf_obj* ref = pdf_add_image(ctx, doc, image);
            fz_drop_image(ctx, image);
            pdf_obj* resources = pdf_new_dict(ctx, doc, 1);
            pdf_obj* xobjects = pdf_dict_put_dict(ctx, resources, PDF_NAME(XObject), 1);
            pdf_dict_puts(ctx, xobjects, "Im0", ref);
            pdf_drop_obj(ctx, ref);
            fz_buffer* contents = fz_new_buffer_from_shared_data(
                ctx, reinterpret_cast<const unsigned char*>("q 595 0 0 842 0 0 cm /Im0 Do Q"), 30);
            pdf_obj* page = pdf_add_page(ctx, doc, fz_make_rect(0, 0, 595, 842), 0, resources, contents);
            pdf_insert_page(ctx, doc, -1, page);
            pdf_drop_obj(ctx, page);
            pdf_drop_obj(ctx, resources);
            fz_drop_buffer(ctx, contents);
        }
        pdf_save_document(ctx, doc, target.c_str(), &pdf_default_write_options);
        ok = true;
    }
    fz_always(ctx) {
        pdf_drop_document(ctx, doc);
    }
    fz_catch(ctx) {
        ok = false;
    }
    fz_drop_context(ctx);
    return ok;
}

// Peak resident memory of a job on `file`, the smallest of several runs (the least
// disturbed by the rest of the machine), or 0 when the job failed.
long PeakOfJob(const std::string& self, const fs::path& file, const fs::path& scratch) {
    long peak = 0;
    for (int round = 0; round < kRounds; ++round) {
        const fs::path work = scratch / "job";
        fs::create_directories(work);
        const fs::path report = scratch / "peak.txt";
        const ChildResult run = RunChild({self, "--job", file.string(), work.string(), report.string()});
        fs::remove_all(work);
        const long kib = ReadPeakResident(report);
        if (!run.ok || kib == 0) {
            return 0;
        }
        peak = peak == 0 ? kib : std::min(peak, kib);
    }
    return peak;
}

void ReportMemory(const char* what, long peak100, long peak1) {
    const double ratio = static_cast<double>(peak100) / static_cast<double>(peak1);
    std::printf("peak RSS (%s): 100-page job %.1f MiB, 1-page job %.1f MiB\n", what, peak100 / 1024.0,
                peak1 / 1024.0);
    std::printf("memory ratio (%s) 100 pages / 1 page: %.2f (goal <= 1.10: %s)\n", what, ratio,
                ratio <= 1.1 ? "met" : "MISSED");
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // Child mode: one job; its peak memory goes to the file named last.
    if (argc == 5 && std::string(argv[1]) == "--job") {
        const bool ok = RunJob(argv[2], argv[3]) > 0;
        return ok && WritePeakResident(argv[4]) ? 0 : 1;
    }
    const fs::path pdf = argc > 1 ? fs::path(argv[1]) : fs::path(kDefaultPdf);
    if (!fs::exists(pdf)) {
        std::fprintf(stderr, "pdf_bench: %s not found (install shared-mime-info or name a PDF)\n",
                     pdf.c_str());
        return 2;
    }
    const fs::path scratch = fs::temp_directory_path() / ("nimbus-pdf-bench-" + std::to_string(getpid()));
    fs::create_directories(scratch);
    std::printf("PDF: %s\n", pdf.c_str());

    // Speed: the same file both ways, in pairs of alternating order.
    const int speedPairs = argc > 2 ? std::max(1, std::atoi(argv[2])) : kSpeedPairs;
    std::vector<double> ours;
    std::vector<double> reference;
    std::vector<double> ratios;
    int pages = 0;
    bool haveReference = true;
    auto runOurs = [&](int round) {
        const fs::path work = scratch / ("ours" + std::to_string(round));
        fs::create_directories(work);
        const auto start = Clock::now();
        pages = RunJob(pdf, work);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        fs::remove_all(work);
        return seconds;
    };
    auto runReference = [&](int round) {
        const fs::path theirs = scratch / ("reference" + std::to_string(round));
        fs::create_directories(theirs);
        const ChildResult run = RunChild({"sh", "-c", kReferenceScript, "sh", theirs.string(), pdf.string()});
        haveReference = haveReference && run.ok;
        fs::remove_all(theirs);
        return run.seconds;
    };
    runOurs(-1);  // warm-up of each: page cache, fonts
    runReference(-1);
    for (int round = 0; round < speedPairs; ++round) {
        double mine = 0;
        double theirs = 0;
        if (round % 2 == 0) {
            mine = runOurs(round);
            theirs = runReference(round);
        } else {
            theirs = runReference(round);
            mine = runOurs(round);
        }
        ours.push_back(mine);
        reference.push_back(theirs);
        ratios.push_back(mine / theirs);
    }
    std::printf("pages: %d\n", pages);
    std::printf("ProcessPdf (JPEG, no-op action): median %.3f s (%.1f ms/page)\n", Median(ours),
                1000 * Median(ours) / std::max(pages, 1));
    if (haveReference) {
        std::printf("mutool draw -r 72 + cjpeg -quality 75: median %.3f s (%.1f ms/page)\n",
                    Median(reference), 1000 * Median(reference) / std::max(pages, 1));
        const double ratio = Median(ratios);
        std::printf(
            "time ratio ProcessPdf / (mutool + cjpeg) over %d pairs: min %.2f median %.2f max %.2f "
            "(goal: median <= 0.60: %s)\n",
            speedPairs, *std::min_element(ratios.begin(), ratios.end()), ratio,
            *std::max_element(ratios.begin(), ratios.end()), ratio <= 0.6 ? "met" : "MISSED");
    } else {
        std::printf(
            "mutool draw or cjpeg could not run (packages mupdf-tools, libjpeg-turbo-progs); no ratio\n");
    }

    // Memory: 100-page and 1-page jobs, each in its own process: typeset pages (the file's
    // own, repeated) and scanned pages (a different picture on every page).
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    struct Pair {
        const char* what;
        fs::path hundred;
        fs::path one;
        bool made;
    };
    const Pair pairs[] = {
        {"typeset", scratch / "typeset100.pdf", scratch / "typeset1.pdf",
         MakeRepeatedPdf(pdf, 100, scratch / "typeset100.pdf") &&
             MakeRepeatedPdf(pdf, 1, scratch / "typeset1.pdf")},
        {"scanned", scratch / "scanned100.pdf", scratch / "scanned1.pdf",
         MakeScannedPdf(100, scratch / "scanned100.pdf") && MakeScannedPdf(1, scratch / "scanned1.pdf")},
    };
    for (const Pair& pair : pairs) {
        const long peak100 = pair.made ? PeakOfJob(self, pair.hundred, scratch) : 0;
        const long peak1 = pair.made ? PeakOfJob(self, pair.one, scratch) : 0;
        if (peak100 == 0 || peak1 == 0) {
            std::printf("the %s memory jobs could not run\n", pair.what);
            continue;
        }
        ReportMemory(pair.what, peak100, peak1);
    }
    fs::remove_all(scratch);
    return 0;
}
