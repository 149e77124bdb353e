#include "recognition/local/TesseractEngine.h"

#include <stdlib.h>

#include <QGuiApplication>
#include <QString>

#include <gtest/gtest.h>

#include "tests/support/TempFolder.h"
#include "tools/sample/SampleText.h"

namespace nimbus {
namespace {

// Characters of `expected` found in `actual` in order (longest common subsequence), as a
// share of `expected`: tolerant of an engine's small errors, not of a broken pipeline.
double Accuracy(const std::u32string& expected, const std::u32string& actual) {
    std::vector<std::vector<int>> table(expected.size() + 1, std::vector<int>(actual.size() + 1, 0));
    for (std::size_t i = 1; i <= expected.size(); ++i) {
        for (std::size_t j = 1; j <= actual.size(); ++j) {
            table[i][j] = expected[i - 1] == actual[j - 1] ? table[i - 1][j - 1] + 1
                                                           : std::max(table[i - 1][j], table[i][j - 1]);
        }
    }
    return expected.empty() ? 1.0
                            : static_cast<double>(table[expected.size()][actual.size()]) / expected.size();
}

class TesseractEngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "local_ocr_tests";
        static char* argv[] = {name, nullptr};
        static QGuiApplication app(argc, argv);
    }
};

TEST_F(TesseractEngineTest, RecognisesChineseAndEnglishLines) {
    QImage image = RenderTextImage(SampleLines());
    std::vector<std::string> lines;
    std::string error;
    ASSERT_TRUE(CTesseractEngine::Instance().RecognizeLines(image, lines, error)) << error;
    EXPECT_EQ(error, "");
    ASSERT_GE(lines.size(), 3u);
    QString all;
    for (const auto& line : lines)
        all += QString::fromStdString(line);
    QString expected = SampleLines().join(QString());
    double accuracy = Accuracy(expected.toStdU32String(), all.toStdU32String());
    EXPECT_GT(accuracy, 0.8) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("文 字"))) << "no blanks between Chinese characters";
    EXPECT_TRUE(all.contains(QStringLiteral("quick brown"))) << all.toStdString();
}

TEST_F(TesseractEngineTest, BlankAndEmptyImages) {
    QImage blank(200, 100, QImage::Format_RGB32);
    blank.fill(Qt::white);
    std::vector<std::string> lines;
    std::string error;
    EXPECT_TRUE(CTesseractEngine::Instance().RecognizeLines(blank, lines, error));
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(CTesseractEngine::Instance().RecognizeLines(QImage(), lines, error));
    EXPECT_FALSE(error.empty());
}

TEST(TesseractData, MissingLanguageDataNamesThePackage) {
    test::TempFolder empty;
    const char* old = getenv("TESSDATA_PREFIX");
    std::string saved = old ? old : "";
    setenv("TESSDATA_PREFIX", empty.Path().c_str(), 1);
    std::string message = CTesseractEngine::MissingLanguageData("chi_sim+eng");
    old ? setenv("TESSDATA_PREFIX", saved.c_str(), 1) : unsetenv("TESSDATA_PREFIX");
    EXPECT_NE(message.find("tesseract-ocr-chi-sim"), std::string::npos) << message;
    EXPECT_NE(message.find("tesseract-ocr-eng"), std::string::npos) << message;
    EXPECT_EQ(CTesseractEngine::MissingLanguageData("chi_sim+eng"), "");
}

}  // namespace
}  // namespace nimbus
