#include "ui/RecogOutputSettings.h"

#include "platform/StringUtil.h"

namespace nimbus {

bool CRecogOutputSettings::UseDefaultSavePath() const {
    return ctrl_.UseDefaultSavePath();
}

std::wstring CRecogOutputSettings::SavePath() const {
    return PathToWide(ctrl_.SavePath());
}

int CRecogOutputSettings::OutType() const {
    return ctrl_.OutType();
}

void CRecogOutputSettings::SetSavePath(bool useDefault, const std::wstring& folder) {
    ctrl_.SetSavePath(useDefault, WideToPath(folder));
}

void CRecogOutputSettings::SetOutType(int outType) {
    ctrl_.SetOutType(outType);
}

}  // namespace nimbus
