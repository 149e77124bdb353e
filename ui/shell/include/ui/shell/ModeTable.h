#pragma once
// What each recognition mode shows on the adding page, and which left-column button the
// highlight sits over.

#include <optional>
#include <string>

#include "recognition/RecogTypes.h"

namespace nimbus {

inline constexpr const wchar_t* kPictureHint =
    L"•支持添加PNG、JPG、JPEG、BMP格式图片<n><y 25>•支持批量添加图片，支持拖拽图片";
inline constexpr const wchar_t* kPdfHint = L"•支持添加PDF文件<n><y 25>•支持批量添加文件，支持拖拽文件";

inline constexpr int kKeepPage = -1;

struct ModeView {
    int addImagePage = 0;                // page of addImageTab
    int iconPage = kKeepPage;            // page of addImageIcoTab, or kKeepPage
    const wchar_t* hint = nullptr;       // text of addFileLab
    const wchar_t* highlight = nullptr;  // the button the highlight moves over
};

// The view of a mode that has an adding page (Picture … BusinessLicense); none for History.
std::optional<ModeView> ModeViewOf(int mode);

// The mode a left-column button or a category option selects ("picOpt" → Picture, …;
// "ticketOpt" selects no mode by itself).
std::optional<RecogType> ModeOfControl(const std::wstring& name);

// The five card modes whose option is in the category panel beside the identity card.
bool IsCardType(int mode);
// The category option of a card mode ("idCardOpt", "bankOpt", …), or "".
std::wstring CategoryOptionOf(int mode);

}  // namespace nimbus
