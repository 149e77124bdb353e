#pragma once
// An engine that answers from a script, for tests of the job around it.

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "recognition/OcrEngine.h"

namespace nimbus::test {

class FakeEngine : public OcrEngine {
public:
    struct Answer {
        int code = 0;
        std::string text;
        int imageStatus = 0;  // identity card sides
        std::map<std::string, std::string> fields;
    };

    // Answers for one image path, used in order; the last one repeats.
    void Script(const std::filesystem::path& image, std::deque<Answer> answers) {
        std::lock_guard lock(mutex_);
        scripts_[image.string()] = std::move(answers);
    }
    int Calls(const std::filesystem::path& image) {
        std::lock_guard lock(mutex_);
        return calls_[image.string()];
    }

    // What the engine was handed, in order.
    std::vector<OcrImage> Seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    // Called with each image before it is answered (on the worker thread).
    std::function<void(const OcrImage&)> onImage;

    int RecognizeImage(const OcrImage& received, RecogType, std::string& text) override {
        const std::filesystem::path& image = received.file;
        Answer answer = Next(received);
        if (answer.code == 0)
            text += answer.text.empty() ? image.filename().string() + "\n" : answer.text;
        return answer.code;
    }
    int RecognizeIdCard(const OcrImage& received, bool backSide, IdCardResult& result) override {
        Answer answer = Next(received);
        if (answer.code != 0)
            return answer.code;
        (backSide ? result.backStatus : result.frontStatus) = answer.imageStatus;
        for (const auto& [name, value] : answer.fields)
            result.fields[name] = value;
        return 0;
    }

private:
    Answer Next(const OcrImage& received) {
        if (onImage)
            onImage(received);
        std::lock_guard lock(mutex_);
        seen_.push_back(received);
        const std::filesystem::path& image = received.file;
        ++calls_[image.string()];
        auto& answers = scripts_[image.string()];
        if (answers.empty())
            return Answer{};
        Answer answer = answers.front();
        if (answers.size() > 1)
            answers.pop_front();
        return answer;
    }

    std::mutex mutex_;
    std::map<std::string, std::deque<Answer>> scripts_;
    std::map<std::string, int> calls_;
    std::vector<OcrImage> seen_;
};

}  // namespace nimbus::test
