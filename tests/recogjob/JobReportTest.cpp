#include "recognition/job/JobReport.h"

#include <gtest/gtest.h>

namespace nimbus {
namespace {

TEST(JobReport, ProgressTexts) {
    CRecogCtrl ctrl;
    ctrl.AddFiles({"/a/one.png", "/a/two.png", "/a/scan.png", "/a/four.png", "/a/five.png"});
    EXPECT_EQ(ProgressText(ctrl, {2, 1, 1}), L"正在识别 (3/5)：scan.png");

    ctrl.ClearFiles();
    ctrl.AddFiles({"/d/annual_report_2020.pdf", "/d/other.pdf"});
    EXPECT_EQ(ProgressText(ctrl, {0, 2, 7}), L"正在识别 (1/2)：annual_rep...(2/7)");

    ctrl.type = IdCard;
    ctrl.SetCardImage("/c/front.jpg", false);
    ctrl.SetCardImage("/c/back.jpg", true);
    EXPECT_EQ(ProgressText(ctrl, {1, 1, 1}), L"正在识别 (2/2)：back.jpg");
    ctrl.type = Screenshot;
    EXPECT_FALSE(ProgressText(ctrl, {0, 1, 1}).has_value());
}

TEST(JobReport, IdCardMessages) {
    struct Case {
        int front, back;
        const wchar_t* message;
    } cases[] = {{0, 3, L"身份证背面模糊。"},
                 {2, 3, L"未发现身份证正面图。"},
                 {0, 0, L""},
                 {0, 17, L"识别失败。"},
                 {4, 0, L"身份证正面关键字段反光或过曝。"}};
    for (const Case& c : cases) {
        EXPECT_EQ(IdCardMessage(c.front, c.back), c.message) << c.front << "," << c.back;
    }
}

}  // namespace
}  // namespace nimbus
