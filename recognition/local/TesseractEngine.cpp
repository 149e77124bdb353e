#include "recognition/local/TesseractEngine.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/BuiltinSettings.h"
#include "recognition/local/CjkSpacing.h"

namespace nimbus {

namespace fs = std::filesystem;

namespace {

std::string PackageFor(const std::string& language) {
    std::string name = language;
    for (char& c : name) {
        if (c == '_')
            c = '-';
    }
    return "tesseract-ocr-" + name;
}

}  // namespace

CTesseractEngine& CTesseractEngine::Instance() {
    static CTesseractEngine engine;
    return engine;
}

CTesseractEngine::CTesseractEngine() = default;

CTesseractEngine::~CTesseractEngine() {
    Shutdown();
}

void CTesseractEngine::Shutdown() {
    std::lock_guard lock(mutex_);
    if (api_) {
        api_->End();
        api_.reset();
    }
}

std::string CTesseractEngine::DefaultLanguages() {
    return "chi_sim+eng";
}

std::string CTesseractEngine::DataPath() {
    const char* prefix = std::getenv("TESSDATA_PREFIX");
    if (prefix != nullptr && *prefix != '\0') {
        return prefix;
    }
    return "/usr/share/tesseract-ocr/5/tessdata";
}

std::string CTesseractEngine::MissingLanguageData(const std::string& languages) {
    std::string missing;
    std::stringstream list(languages);
    std::string language;
    std::error_code error;
    while (std::getline(list, language, '+')) {
        if (!fs::exists(fs::path(DataPath()) / (language + ".traineddata"), error)) {
            missing += (missing.empty() ? "" : ", ") + PackageFor(language);
        }
    }
    if (missing.empty()) {
        return "";
    }
    return "the offline recognition data is missing from " + DataPath() + "; install the Debian package(s) " +
           missing + " (apt-get install " + missing + ")";
}

bool CTesseractEngine::EnsureStarted(std::string& error) {
    if (tried_) {
        error = startError_;
        return api_ != nullptr;
    }
    tried_ = true;
    const std::string languages = DefaultLanguages();
    startError_ = MissingLanguageData(languages);
    if (startError_.empty()) {
        auto api = std::make_unique<tesseract::TessBaseAPI>();
        if (api->Init(DataPath().c_str(), languages.c_str(), tesseract::OEM_LSTM_ONLY) == 0) {
            // Tesseract's notes ("Detected 13 diacritics") would end up among our output.
            api->SetVariable("debug_file", "/dev/null");
            api_ = std::move(api);
            // Tesseract keeps the loaded dictionaries in a static cache created during Init;
            // the engine must let go of them before that cache is destroyed at exit, and an
            // exit handler registered now runs before it.
            std::atexit([] { Instance().Shutdown(); });
        } else {
            startError_ = "the offline recognition engine could not start with " + languages;
        }
    }
    error = startError_;
    return api_ != nullptr;
}

bool CTesseractEngine::RecognizeLines(const QImage& image, std::vector<std::string>& lines,
                                      std::string& error) {
    std::lock_guard lock(mutex_);
    lines.clear();
    if (!EnsureStarted(error)) {
        return false;
    }
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        error = "the image is empty";
        return false;
    }
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    api_->SetPageSegMode(tesseract::PSM_AUTO);
    api_->SetImage(gray.constBits(), gray.width(), gray.height(), 1, static_cast<int>(gray.bytesPerLine()));
    // The picture's own resolution, as the tesseract command takes it from the file; word
    // spacing is judged by it, and a wrong one runs English words together.
    const int dpi = static_cast<int>(image.dotsPerMeterX() * 0.0254 + 0.5);
    api_->SetSourceResolution(dpi >= 70 ? dpi : 70);
    if (api_->Recognize(nullptr) != 0) {
        api_->Clear();
        error = "the offline recognition engine failed on this image";
        return false;
    }
    std::unique_ptr<tesseract::ResultIterator> line(api_->GetIterator());
    if (line) {
        do {
            std::unique_ptr<char[]> text(line->GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (!text) {
                continue;
            }
            std::string value = text.get();
            while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) {
                value.pop_back();
            }
            value = RemoveSpacesBetweenCjk(value);
            if (!value.empty()) {
                lines.push_back(value);
            }
        } while (line->Next(tesseract::RIL_TEXTLINE));
    }
    api_->Clear();
    error.clear();
    return true;
}

}  // namespace nimbus
