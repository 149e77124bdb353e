#pragma once
// The seam between the recognition job and an OCR engine: the cloud service or an embedded
// engine. Results follow one convention: 0 recognised, -1 image unusable, another negative
// value a transport failure, a positive value the engine's own error code.

#include <filesystem>
#include <string>

#include "recognition/OcrResults.h"
#include "recognition/RecogTypes.h"

namespace nimbus {

class COcrEngine {
public:
    virtual ~COcrEngine() = default;

    // Recognises one image of any category but the identity card; appends the text as the
    // user sees it (UTF-8) only when the result is 0.
    virtual int RecognizeImage(const std::filesystem::path& image, RecogType type, std::string& text) = 0;

    // Recognises one side of an identity card into the map shared by both sides.
    virtual int RecognizeIdCard(const std::filesystem::path& image, bool backSide, IdCardResult& result) = 0;
};

}  // namespace nimbus
