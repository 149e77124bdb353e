#include "recognition/job/JobReport.h"

#include "platform/StringUtil.h"

namespace nimbus {

namespace {

constexpr std::size_t kMaxProgressText = 260;
constexpr std::size_t kShortName = 10;

std::wstring FileName(const std::filesystem::path& path) {
    return PathToWide(path.filename());
}

}  // namespace

std::optional<std::wstring> ProgressText(const CRecogCtrl& ctrl, const ProgressInfo& progress) {
    std::wstring text;
    const std::wstring index = std::to_wstring(progress.fileIndex + 1);
    if (ctrl.type == Screenshot) {
        return std::nullopt;
    }
    if (ctrl.type == IdCard) {
        const auto& image = progress.fileIndex == 0 ? ctrl.FrontImagePath() : ctrl.BackImagePath();
        text = L"正在识别 (" + index + L"/2)：" + FileName(image);
    } else {
        const std::wstring count = std::to_wstring(ctrl.FileCount());
        std::wstring name = FileName(ctrl.GetFile(static_cast<std::size_t>(progress.fileIndex)));
        if (progress.pageCount < 2) {
            text = L"正在识别 (" + index + L"/" + count + L")：" + name;
        } else {
            if (name.size() > kShortName) {
                name = name.substr(0, kShortName) + L"...";
            }
            text = L"正在识别 (" + index + L"/" + count + L")：" + name + L"(" +
                   std::to_wstring(progress.pageNumber) + L"/" + std::to_wstring(progress.pageCount) + L")";
        }
    }
    if (text.size() > kMaxProgressText) {
        text.resize(kMaxProgressText);
    }
    return text;
}

std::wstring FailureList(const CRecogCtrl& ctrl) {
    std::wstring list = L"以下文件识别失败：\n";
    int failures = 0;
    for (std::size_t j = 0; j < ctrl.codes.size(); ++j) {
        const std::int32_t code = ctrl.codes[j];
        if (code == 0) {
            continue;
        }
        ++failures;
        auto page = ctrl.GetPage(j);
        if (!page) {
            continue;
        }
        list += FileName(ctrl.GetFile(static_cast<std::size_t>(page->fileIndex)));
        if (page->pageCount == 1) {
            list += L" errorId:" + std::to_wstring(code) + L"\n";
        } else {
            list += L"（第" + std::to_wstring(page->pageNumber) + L"页）。errorId:" + std::to_wstring(code) +
                    L"\n";
        }
    }
    return failures > 0 ? list : std::wstring();
}

std::wstring IdCardMessage(std::int32_t front, std::int32_t back) {
    if (front == 0 && back == 0) {
        return L"";
    }
    switch (front) {
        case 1:
            return L"身份证正面未摆正。";
        case 2:
            return L"未发现身份证正面图。";
        case 3:
            return L"身份证正面模糊。";
        case 4:
            return L"身份证正面关键字段反光或过曝。";
        default:
            break;
    }
    switch (back) {
        case 1:
            return L"身份证背面未摆正。";
        case 2:
            return L"未发现身份证背面图。";
        case 3:
            return L"身份证背面模糊。";
        case 4:
            return L"身份证背面关键字段反光或过曝。";
        default:
            return L"识别失败。";
    }
}

}  // namespace nimbus
