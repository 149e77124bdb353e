// The login's decisions without a window: what is checked before a request goes out, the
// countdowns on a stepped clock, QR expiry and polling, and requests that get no answer.

#include <json/reader.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "account/User.h"
#include "platform/StringUtil.h"
#include "tests/login/SteppedTimers.h"
#include "tests/support/TempFolder.h"
#include "ui/login/LoginFlow.h"

namespace nimbus {
namespace {

// Drives LoginFlow with no window. RecordedRequests implements LoginRequests by appending one Sent
// per call, so a test can see exactly what would have gone out. SteppedTimers advances every
// running timer by one tick per Step and hands each tick to LoginFlow::Tick. Replies are parsed
// from JSON literals and passed straight to the flow's On...Reply methods, so each reply lands
// exactly when the test chooses. The checks cover input checks before any request, the code and QR
// countdowns, polling only on the QR page, reply deadlines, and every timer stopping on success.
struct Sent {
    std::string what;  // "qr", "picture", "poll", "code", "login", "bind"
    std::string detail;
    // Only SmsCode fills this; every other kind of request keeps -1.
    int purpose = -1;
};

// Each override records one Sent whose detail joins the call's arguments with single spaces. Wide
// phone and code strings are stored as UTF-8, so tests compare them as plain text.
class RecordedRequests : public LoginRequests {
public:
    void QrCode() override { sent.push_back({"qr", ""}); }
    void QrPicture(const std::string& address, const std::string& fileName) override {
        sent.push_back({"picture", address + " " + fileName});
    }
    void QrPoll(const std::string& guid) override { sent.push_back({"poll", guid}); }
    void SmsCode(const std::wstring& phone, int purpose) override {
        sent.push_back({"code", WideToUtf8(phone), purpose});
    }
    void SmsLogin(const std::wstring& phone, const std::wstring& code) override {
        sent.push_back({"login", WideToUtf8(phone) + " " + WideToUtf8(code)});
    }
    void BindPhone(const std::wstring& phone, const std::wstring& code, const std::string& userId) override {
        sent.push_back({"bind", WideToUtf8(phone) + " " + WideToUtf8(code) + " " + userId});
    }

    // Counts over the whole list since the last clear, so totals build up across several Step
    // calls: 49 single-tick polls give 49.
    std::size_t Count(const std::string& what) const {
        std::size_t count = 0;
        for (const Sent& one : sent) {
            count += one.what == what ? 1 : 0;
        }
        return count;
    }

    // Kept in call order, so sent.back() is the latest request.
    std::vector<Sent> sent;
};

// Builds the Json::Value the reply handlers take. A parse failure is a non-fatal test failure that
// shows the text, and the value is returned either way, so the test goes on.
Json::Value Parse(const std::string& text) {
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
    return value;
}

// Members are built in declaration order: the folder comes before the User that lives in it, and
// requests and timers come before the LoginFlow built from them.
class Flow : public ::testing::Test {
protected:
    void SetUp() override {
        // Without this hook a Step would advance nothing in the flow, and no countdown, poll or
        // deadline would move.
        timers.onTick = [this](int id) { flow.Tick(id); };
    }

    test::TempFolder folder;
    User user{folder.Path()};
    RecordedRequests requests;
    test::SteppedTimers timers;
    // The clock always returns the same number, so the QR picture's file name is known in advance:
    // loginqrcode1700000000.png.
    LoginFlow flow{requests, timers, user, [] { return std::int64_t{1700000000}; }};
};

TEST(DigitsOnly, KeepsDigitsUpToTheLimit) {
    struct Case {
        const wchar_t* typed;
        std::size_t limit;
        const wchar_t* kept;
    };
    // Only ASCII digits are kept, in order, and the rest is dropped. Cutting 13800138000999 to
    // 13800138000 shows the phone limit keeps eleven digits. Cutting 123456789 to 12345678 shows
    // the code limit keeps eight.
    const Case cases[] = {
        {L"138 0013-8000", kPhoneDigits, L"13800138000"},
        {L"13800138000999", kPhoneDigits, L"13800138000"},
        {L"+86 138", kPhoneDigits, L"86138"},
        {L"１２３4", kCodeDigits, L"4"},  // full-width digits are not sent as digits
        {L"abc", kCodeDigits, L""},
        {L"123456789", kCodeDigits, L"12345678"},
    };
    for (const Case& one : cases) {
        EXPECT_EQ(DigitsOnly(one.typed, one.limit), one.kept) << WideToUtf8(one.typed);
    }
}

TEST_F(Flow, PhoneAndCodeAreCheckedBeforeAnythingIsSent) {
    enum Action { Code, Login, BindCode, Bind };
    struct Case {
        Action action;
        const wchar_t* phone;
        const wchar_t* code;
        const wchar_t* prompt;
    };
    // An empty phone gives kEnterPhone before any format check. An eleven-digit number whose
    // second digit is 2, or a ten-digit number, gives kWrongPhone. A valid phone with no code
    // gives kEnterCode.
    const Case cases[] = {
        {Code, L"", L"", login_text::kEnterPhone},
        {Code, L"12345678901", L"", login_text::kWrongPhone},  // second digit 2
        {Code, L"1380013800", L"", login_text::kWrongPhone},   // ten digits
        {Login, L"", L"1234", login_text::kEnterPhone},
        {Login, L"12345678901", L"1234", login_text::kWrongPhone},
        {Login, L"13800138000", L"", login_text::kEnterCode},
        {BindCode, L"", L"", login_text::kEnterPhone},
        {Bind, L"13800138000", L"", login_text::kEnterCode},
    };
    // Every case is refused before sending. Its prompt must appear on its own page (bindPrompt for
    // the binding actions, smsPrompt otherwise), and every button stays enabled because nothing is
    // waiting for a reply.
    for (const Case& one : cases) {
        SCOPED_TRACE(WideToUtf8(one.prompt) + " " + WideToUtf8(one.phone));
        const bool binding = one.action == BindCode || one.action == Bind;
        switch (one.action) {
            case Code:
                flow.RequestSmsCode(one.phone);
                break;
            case Login:
                flow.SmsLogin(one.phone, one.code);
                break;
            case BindCode:
                flow.RequestBindCode(one.phone);
                break;
            case Bind:
                flow.BindPhone(one.phone, one.code);
                break;
        }
        const LoginScreen& screen = flow.Screen();
        EXPECT_EQ(binding ? screen.bindPrompt : screen.smsPrompt, one.prompt);
        EXPECT_TRUE(screen.smsCode.enabled && screen.bindCode.enabled);
        EXPECT_TRUE(screen.loginEnabled && screen.bindEnabled);
        // InputChanged is told which page was edited. It is what clears that page's prompt when
        // the user types again.
        flow.InputChanged(binding);
        EXPECT_EQ(binding ? screen.bindPrompt : screen.smsPrompt, L"");
    }
    // No request and no timer remain after all eight refusals.
    EXPECT_TRUE(requests.sent.empty());
    EXPECT_FALSE(timers.AnyRunning());
}

TEST_F(Flow, ACodeCountsDownSixtySecondsThenCanBeAskedForAgain) {
    for (int purpose : {kCodeForLogin, kCodeForBinding}) {
        SCOPED_TRACE(purpose);
        // Each purpose has its own timer and button, so the two countdowns never share state.
        const int timer = purpose == kCodeForLogin ? kSmsTimer : kBindTimer;
        auto button = [&] {
            return purpose == kCodeForLogin ? flow.Screen().smsCode : flow.Screen().bindCode;
        };
        // Clearing the list makes sent[0] this iteration's only request.
        requests.sent.clear();
        if (purpose == kCodeForLogin) {
            flow.RequestSmsCode(L"13800138000");
        } else {
            flow.RequestBindCode(L"13800138000");
        }
        ASSERT_EQ(requests.sent.size(), 1u);
        EXPECT_EQ(requests.sent[0].purpose, purpose);
        EXPECT_FALSE(button().enabled);

        // A successful reply starts the countdown but leaves kGetCode on the disabled button until
        // the first tick.
        flow.OnSmsCodeReply(Parse(R"({"success":true,"result":{"status":true,"error_msg":""}})"), purpose);
        EXPECT_TRUE(timers.Running(timer));
        EXPECT_EQ(button().text, login_text::kGetCode) << "the text changes with the first tick";
        EXPECT_FALSE(button().enabled);

        // The first tick shows the resend text with 59. After 58 more ticks it shows 1.
        timers.Step();
        EXPECT_EQ(button().text, L"重新发送(59)");
        EXPECT_FALSE(button().enabled);
        timers.Step(58);
        EXPECT_EQ(button().text, L"重新发送(1)");
        // The sixtieth tick restores kGetCode, enables the button and stops the timer.
        timers.Step();
        EXPECT_EQ(button().text, login_text::kGetCode);
        EXPECT_TRUE(button().enabled);
        EXPECT_FALSE(timers.AnyRunning());
    }
}

TEST_F(Flow, ARefusedCodeShowsTheServicesMessageOrItsOwn) {
    struct Case {
        const char* reply;
        const wchar_t* prompt;
    };
    // A non-empty error_msg is shown as it is. An empty message, success false, or a result that
    // is not an object all fall back to kCodeFailed.
    const Case cases[] = {
        {R"({"success":true,"result":{"status":false,"error_msg":"发送过于频繁"}})", L"发送过于频繁"},
        {R"({"success":true,"result":{"status":false,"error_msg":""}})", login_text::kCodeFailed},
        {R"({"success":false})", login_text::kCodeFailed},
        {R"({"success":true,"result":"status"})", login_text::kCodeFailed},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.reply);
        // This works on every pass only because the previous refusal enabled the button again. The
        // assert confirms the request went out and disabled it.
        flow.RequestSmsCode(L"13800138000");
        ASSERT_FALSE(flow.Screen().smsCode.enabled);
        flow.OnSmsCodeReply(Parse(one.reply), kCodeForLogin);
        EXPECT_EQ(flow.Screen().smsPrompt, one.prompt);
        EXPECT_TRUE(flow.Screen().smsCode.enabled);
        EXPECT_EQ(flow.Screen().smsCode.text, login_text::kGetCode);
        EXPECT_FALSE(timers.Running(kSmsTimer));
    }
}

TEST_F(Flow, AQrCodeExpiresAfterSixtySecondsAndIsPolledOnlyOnItsPage) {
    flow.Start();
    ASSERT_EQ(requests.Count("qr"), 1u);
    EXPECT_EQ(flow.Screen().qrLabel, login_text::kFetchingQr);
    // A good reply asks for the picture under the fixed-clock name, but the sixty-second countdown
    // waits for the saved picture.
    flow.OnQrCodeReply(Parse(R"({"success":true,"result":"http://host/qr.png?x=1","guid":"g-7"})"));
    ASSERT_EQ(requests.Count("picture"), 1u);
    EXPECT_EQ(requests.sent.back().detail, "http://host/qr.png?x=1 loginqrcode1700000000.png");
    EXPECT_FALSE(timers.Running(kQrTimer)) << "the countdown starts with the picture";

    flow.OnQrPictureSaved("/tmp/private/loginqrcode1700000000.png");
    EXPECT_EQ(flow.Screen().qrLabel, L"请微信扫描登录，二维码有效期还剩<c #fe4e55>60秒</c>。");
    EXPECT_TRUE(timers.Running(kQrTimer));

    // The flow opens on the SMS page. Ticks there still count down (60 to 50) but send no polls.
    timers.Step(10);  // the SMS page is shown: no polls
    EXPECT_EQ(requests.Count("poll"), 0u);
    EXPECT_EQ(flow.Screen().qrLabel, login_text::QrCountdown(50));
    // Page index 1 is the QR page.
    flow.SelectMode(kLoginByQr);
    EXPECT_EQ(flow.Screen().typePage, 1);
    // On the QR page each tick sends one poll with the reply's guid. 49 ticks give 49 polls and
    // leave 1 second.
    timers.Step(49);
    EXPECT_EQ(requests.Count("poll"), 49u);
    EXPECT_EQ(requests.sent.back().detail, "g-7");
    EXPECT_FALSE(flow.Screen().refreshShown);

    // The sixtieth tick overall expires the code. It shows kQrExpired and the refresh button and
    // stops the timer, so the five later steps poll nothing.
    timers.Step();
    EXPECT_EQ(flow.Screen().qrLabel, login_text::kQrExpired);
    EXPECT_TRUE(flow.Screen().refreshShown);
    EXPECT_FALSE(timers.Running(kQrTimer));
    timers.Step(5);
    EXPECT_EQ(requests.Count("poll"), 49u) << "no poll after expiry";

    // A refresh fetches a new code, clears the old picture and hides the button. On the SMS page
    // the same call sends nothing.
    flow.RefreshQrCode();
    EXPECT_EQ(requests.Count("qr"), 2u);
    EXPECT_EQ(flow.Screen().qrLabel, login_text::kFetchingQr);
    EXPECT_FALSE(flow.Screen().refreshShown);
    EXPECT_TRUE(flow.Screen().qrPicture.empty());

    flow.SelectMode(kLoginBySms);
    flow.RefreshQrCode();
    EXPECT_EQ(requests.Count("qr"), 2u) << "refreshing on the SMS page does nothing";
}

TEST_F(Flow, APollThatFailsOffersARefreshWhileTheCountdownGoesOn) {
    flow.Start();
    flow.SelectMode(kLoginByQr);
    flow.OnQrCodeReply(Parse(R"({"success":true,"result":"http://host/qr.png","guid":"g-1"})"));
    flow.OnQrPictureSaved("/tmp/qr.png");
    timers.Step();
    // A failed poll shows kQrFailed and offers a refresh, but the countdown keeps running. The
    // next tick overwrites the label with 58 and polls a second time.
    flow.OnQrPollReply(Parse(R"({"success":false})"));
    EXPECT_EQ(flow.Screen().qrLabel, login_text::kQrFailed);
    EXPECT_TRUE(flow.Screen().refreshShown);
    timers.Step();
    EXPECT_EQ(flow.Screen().qrLabel, login_text::QrCountdown(58));
    EXPECT_EQ(requests.Count("poll"), 2u);

    // Scanned, but the reply names no user: nothing is stored, nothing counts as logged in.
    flow.OnQrPollReply(Parse(R"({"success":true,"result":{"status":"success","user_id":"","phone":"1"}})"));
    EXPECT_FALSE(flow.Screen().loggedIn);
    EXPECT_EQ(user.GetUid(), "");
    // Such a reply still stops the QR countdown, so no more polls go out.
    EXPECT_FALSE(timers.Running(kQrTimer));
}

// Both requests now wait on the deadline timer. kReplyDeadlineSeconds - 1 steps leave both buttons
// off. The last step enables them, shows kNoAnswer and leaves no timer running.
TEST_F(Flow, ARequestWithoutAnAnswerGivesItsButtonBack) {
    flow.RequestSmsCode(L"13800138000");
    flow.SmsLogin(L"13800138000", L"1234");
    ASSERT_FALSE(flow.Screen().smsCode.enabled);
    ASSERT_FALSE(flow.Screen().loginEnabled);
    timers.Step(kReplyDeadlineSeconds - 1);
    EXPECT_FALSE(flow.Screen().smsCode.enabled);
    EXPECT_FALSE(flow.Screen().loginEnabled);
    timers.Step();
    EXPECT_TRUE(flow.Screen().smsCode.enabled);
    EXPECT_TRUE(flow.Screen().loginEnabled);
    EXPECT_EQ(flow.Screen().smsPrompt, login_text::kNoAnswer);
    EXPECT_FALSE(timers.AnyRunning());

    // A reply in time stops the wait: the countdown of the code runs undisturbed.
    flow.RequestSmsCode(L"13800138000");
    flow.OnSmsCodeReply(Parse(R"({"success":true,"result":{"status":true}})"), kCodeForLogin);
    // The reply stopped the wait, so after kReplyDeadlineSeconds + 1 ticks no kNoAnswer prompt
    // appears. The button shows the countdown less exactly that many ticks.
    timers.Step(kReplyDeadlineSeconds + 1);
    EXPECT_EQ(flow.Screen().smsCode.text, login_text::Resend(kCountdownSeconds - kReplyDeadlineSeconds - 1));
    EXPECT_EQ(flow.Screen().smsPrompt, L"");
    EXPECT_FALSE(timers.Running(kDeadlineTimer));
}

TEST_F(Flow, ALoginReplyAfterSwitchingToTheQrPageStillGivesTheLoginButtonBack) {
    flow.SmsLogin(L"13800138000", L"1234");
    flow.SelectMode(kLoginByQr);
    // This reply is handled on the SMS page's state even though the QR page is showing: the login
    // button comes back and the message goes to smsPrompt.
    flow.OnLoginReply(Parse(R"({"success":true,"result":{"status":false,"error_msg":"验证码错误"}})"));
    EXPECT_TRUE(flow.Screen().loginEnabled);
    EXPECT_EQ(flow.Screen().smsPrompt, L"验证码错误");
    EXPECT_FALSE(flow.Screen().loggedIn);
}

TEST_F(Flow, SuccessStoresTheUserAndStopsEveryTimer) {
    flow.Start();
    flow.OnQrCodeReply(Parse(R"({"success":true,"result":"http://host/qr.png","guid":"g-1"})"));
    flow.OnQrPictureSaved("/tmp/qr.png");
    flow.RequestSmsCode(L"13800138000");
    flow.OnSmsCodeReply(Parse(R"({"success":true,"result":{"status":true}})"), kCodeForLogin);
    flow.SmsLogin(L"13800138000", L"1234");
    // At least the QR countdown and the code countdown are running at this point.
    ASSERT_TRUE(timers.AnyRunning());

    // user_id arrives as the number 42 and is stored as the string "42". The success reply stops
    // every timer, not only the login's.
    flow.OnLoginReply(Parse(R"({"success":true,"result":{"status":true,"user_id":42}})"));
    EXPECT_TRUE(flow.Screen().loggedIn);
    EXPECT_EQ(user.GetUid(), "42");
    EXPECT_FALSE(timers.AnyRunning());
}

}  // namespace
}  // namespace nimbus
