#pragma once
// The recognition controller's output settings as the settings window sees them.

#include "recognition/job/RecogCtrl.h"
#include "ui/OutputSettingsModel.h"

namespace nimbus {

class RecogOutputSettings : public IOutputSettings {
public:
    explicit RecogOutputSettings(CRecogCtrl& ctrl) : ctrl_(ctrl) {}

    bool UseDefaultSavePath() const override;
    std::wstring SavePath() const override;
    int OutType() const override;
    void SetSavePath(bool useDefault, const std::wstring& folder) override;
    void SetOutType(int outType) override;

private:
    CRecogCtrl& ctrl_;
};

}  // namespace nimbus
