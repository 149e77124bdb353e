// The login window headless against the stand-in service, its countdowns on a stepped clock:
// SMS login, QR login with expiry and refresh, a QR login that must bind a phone, failures of
// the service, closing, and what reaches standard error.

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "account/User.h"
#include "platform/Folders.h"
#include "platform/StringUtil.h"
#include "platform/skin/ControlText.h"
#include "service/HttpAction.h"
#include "tests/login/SteppedTimers.h"
#include "tests/skin/QtTestApp.h"
#include "tests/standins/LoginStandin.h"
#include "tests/standins/ServiceStandin.h"
#include "tests/support/TempFolder.h"
#include "ui/LoginWnd.h"

namespace nimbus {
namespace {

// Runs CLoginWnd for real against ServiceStandin, whose host is set in NIMBUS_SERVICE_HOST, while
// LoginStandin scripts the service's answers and SteppedTimers drives every countdown. Replies
// still arrive through the Qt event loop, so tests wait on conditions with WaitFor for up to
// kPatienceMs milliseconds, and move the timers by stepping them. Helpers find controls by their
// skin names and type or click the way a user would. HttpAction's handled counts show when a reply
// or a failed transfer has been processed. Each test checks what the window shows, which requests
// the service saw, and what User stored.
constexpr int kPatienceMs = 20000;

class LoginWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The window asks for a QR code by itself as soon as it opens (see the first test), so the
        // host has to be set before it is created.
        setenv("NIMBUS_SERVICE_HOST", standin.Host().c_str(), 1);
        // Ticks go to the window's Tick, which drives the countdowns exactly as a real timer
        // would.
        timers.onTick = [this](int id) { window->Tick(id); };
        window = std::make_unique<CLoginWnd>(&timers, &user);
        ASSERT_TRUE(window->Create(nullptr, L"登录", skin::kStylePopupDialog, skin::kExToolWindow))
            << window->LastError().toStdString();
        window->ShowWindow();
        // Keys and clicks reach only a window that is exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window->Widget()));
    }

    QWidget* Control(const std::wstring& name) const { return window->FindControl(name); }
    std::wstring Text(const std::wstring& name) const {
        QWidget* control = Control(name);
        // A missing control yields a marker text rather than a null dereference, so the comparison
        // fails and names the control.
        return control ? skin::TextOf(control) : L"<missing " + name + L">";
    }
    // A missing control counts as disabled.
    bool Enabled(const std::wstring& name) const { return Control(name) && Control(name)->isEnabled(); }
    int Page(const std::wstring& tab) const {
        auto* stack = window->FindControlAs<QStackedWidget>(tab);
        // -1 for a missing stack matches no expected page.
        return stack ? stack->currentIndex() : -1;
    }
    // Clearing first makes the text replace whatever was there. Keys go one by one, so the field's
    // digit filter and the prompt clearing run as they do for a real user.
    void Type(const std::wstring& name, const QString& text) {
        auto* edit = window->FindControlAs<QLineEdit>(name);
        ASSERT_NE(edit, nullptr) << WideToUtf8(name);
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    void Click(const std::wstring& name) {
        QWidget* control = Control(name);
        ASSERT_NE(control, nullptr) << WideToUtf8(name);
        // A click on a hidden or disabled control fails the test instead of silently doing
        // nothing.
        ASSERT_TRUE(control->isVisible() && control->isEnabled()) << WideToUtf8(name);
        test::Click(control);
    }
    // The counts come from one shared instance, so tests record a count first and compare against
    // that.
    static std::uint64_t Handled(service::ServiceKind kind) {
        return service::HttpAction::GetInstance().HandledCount(kind);
    }
    static bool WaitFor(const std::function<bool()>& done) { return test::RunEventsUntil(done, kPatienceMs); }
    // True only once the countdown is back at full and the label holds a loaded pixmap, that is,
    // after the picture has been saved and shown.
    bool QrShown() const {
        auto* picture = qobject_cast<QLabel*>(Control(L"QRCodeCont"));
        return window->Flow().QrSecondsLeft() == kCountdownSeconds && picture && !picture->pixmap().isNull();
    }

    test::TempFolder folder;
    User user{folder.Path()};
    test::ServiceStandin standin;
    test::LoginStandin login{standin};
    test::SteppedTimers timers;
    std::unique_ptr<CLoginWnd> window;
};

TEST_F(LoginWindow, OpensOnTheSmsPageWhileTheQrCodeIsFetched) {
    EXPECT_EQ(window->Widget()->windowTitle().toStdWString(), L"登录");
    EXPECT_EQ(Page(L"logBingTab"), 0);
    EXPECT_EQ(Page(L"typeTab"), 0);
    EXPECT_TRUE(skin::IsSelected(Control(L"msgOpt")));
    EXPECT_EQ(Text(L"msgOpt"), L"短信登录");
    EXPECT_EQ(Text(L"QRCodeOpt"), L"扫码登录");
    EXPECT_EQ(Text(L"getVerifyBtn"), L"获取验证码");
    EXPECT_FALSE(Control(L"refreQRCodeBtn")->isVisible());
    // The code is requested without any click. The first request carries web=0.
    ASSERT_TRUE(standin.WaitForRequests("WeChat", "GetCode", 1));
    EXPECT_EQ(standin.RequestsOf("WeChat", "GetCode")[0].Value("web"), "0");
    ASSERT_TRUE(WaitFor([&] { return QrShown(); }));
    EXPECT_EQ(Text(L"QRLabel"), login_text::QrCountdown(60));
    EXPECT_TRUE(timers.Running(kQrTimer));
}

// Pasting and typing must give the same result. For example "code: 12 34 56 78 90" yields
// 1234567890, which is cut to the eight-digit code limit.
TEST_F(LoginWindow, PhoneAndCodeFieldsKeepOnlyDigitsUpToTheirLength) {
    struct Case {
        const wchar_t* field;
        QString pasted;
        const wchar_t* kept;
    };
    const Case cases[] = {
        {L"phoneREdit", QStringLiteral("138 0013-8000"), L"13800138000"},
        {L"phoneREdit", QStringLiteral("1380013800012345"), L"13800138000"},
        {L"verifyREdit", QStringLiteral("code: 12 34 56 78 90"), L"12345678"},
        {L"bindPhoneREdit", QStringLiteral("tel.139-0013-9000"), L"13900139000"},
        {L"bindVerifyREdit", QStringLiteral("abc"), L""},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(WideToUtf8(one.field) + " " + one.pasted.toStdString());
        auto* edit = window->FindControlAs<QLineEdit>(one.field);
        ASSERT_NE(edit, nullptr);
        edit->clear();
        QApplication::clipboard()->setText(one.pasted);
        edit->paste();
        EXPECT_EQ(edit->text().toStdWString(), one.kept);
        edit->clear();
        QTest::keyClicks(edit, one.pasted);  // typed, key by key
        EXPECT_EQ(edit->text().toStdWString(), one.kept);
    }
}

TEST_F(LoginWindow, SmsLoginAsksForACodeCountsDownRefusesAWrongCodeAndLogsIn) {
    // Only this code is accepted, so 111111 below is refused.
    login.SetSmsLogin("123456");
    Type(L"phoneREdit", QStringLiteral("13800138000"));
    Click(L"getVerifyBtn");
    EXPECT_FALSE(Enabled(L"getVerifyBtn"));
    ASSERT_TRUE(standin.WaitForRequests("Sms", "getMsm", 1));
    EXPECT_EQ(standin.RequestsOf("Sms", "getMsm")[0].Value("phone"), "13800138000");
    // The countdown starts when the reply is handled, not when the request is sent, so the test
    // waits for the timer.
    ASSERT_TRUE(WaitFor([&] { return timers.Running(kSmsTimer); }));
    EXPECT_EQ(Text(L"getVerifyBtn"), L"获取验证码");
    timers.Step();
    EXPECT_EQ(Text(L"getVerifyBtn"), L"重新发送(59)");
    EXPECT_FALSE(Enabled(L"getVerifyBtn"));
    // Together with the single step above, this makes sixty ticks, which ends the countdown.
    timers.Step(59);
    EXPECT_EQ(Text(L"getVerifyBtn"), L"获取验证码");
    EXPECT_TRUE(Enabled(L"getVerifyBtn"));

    Type(L"verifyREdit", QStringLiteral("111111"));
    Click(L"msgLoginBtn");
    EXPECT_FALSE(Enabled(L"msgLoginBtn"));
    // The refusal enables the button again and shows the service's wrong-code text, and the window
    // stays open.
    ASSERT_TRUE(WaitFor([&] { return Enabled(L"msgLoginBtn"); }));
    EXPECT_EQ(Text(L"smsloginpromptlbl"), Utf8ToWide(test::LoginStandin::kWrongCode));
    EXPECT_FALSE(window->IsClosed());
    EXPECT_EQ(user.GetUid(), "");

    Type(L"verifyREdit", QStringLiteral("123456"));
    EXPECT_EQ(Text(L"smsloginpromptlbl"), L"") << "typing clears the prompt";
    Click(L"msgLoginBtn");
    ASSERT_TRUE(WaitFor([&] { return window->IsClosed(); }));
    EXPECT_EQ(window->Result(), 0);
    EXPECT_EQ(user.GetUid(), "10086");
    EXPECT_FALSE(timers.AnyRunning());
    // Two checks were sent: the wrong code, then the right one. A login check carries no user_id,
    // which sets it apart from the binding check in the binding test.
    const auto checks = standin.RequestsOf("Sms", "checkCode");
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_EQ(checks[1].Value("phone"), "13800138000");
    EXPECT_EQ(checks[1].Value("code"), "123456");
    EXPECT_FALSE(checks[1].Has("user_id"));
}

TEST_F(LoginWindow, QrLoginPollsExpiresRefreshesAndLogsIn) {
    // The first code must go unscanned through all its polls so it can expire.
    login.SetScanAfterPolls(-1);
    const std::uint64_t pollsBefore = Handled(service::ServiceKind::QrPolling);
    ASSERT_TRUE(WaitFor([&] { return QrShown(); }));
    Click(L"QRCodeOpt");
    EXPECT_EQ(Page(L"typeTab"), 1);

    // The first tick on the QR page polls with guid-1.
    timers.Step();
    ASSERT_TRUE(standin.WaitForRequests("WeChat", "Polling", 1));
    EXPECT_EQ(standin.RequestsOf("WeChat", "Polling")[0].Value("guid"), "guid-1");
    EXPECT_EQ(Text(L"QRLabel"), login_text::QrCountdown(59));
    // 58 more ticks make 59 polls. The sixtieth tick then expires the code without polling.
    timers.Step(58);
    ASSERT_TRUE(standin.WaitForRequests("WeChat", "Polling", 59));
    timers.Step();
    EXPECT_EQ(Text(L"QRLabel"), login_text::kQrExpired);
    EXPECT_TRUE(Control(L"refreQRCodeBtn")->isVisible());
    EXPECT_FALSE(timers.Running(kQrTimer));

    // The service scans the next code on its third poll; the expired one is asked no more.
    // (Every poll of the first code is answered first, so none of them sees the new script.)
    ASSERT_TRUE(WaitFor([&] { return Handled(service::ServiceKind::QrPolling) >= pollsBefore + 59; }));
    login.SetScanAfterPolls(2);
    Click(L"refreQRCodeBtn");
    EXPECT_FALSE(Control(L"refreQRCodeBtn")->isVisible());
    EXPECT_EQ(Text(L"QRLabel"), login_text::kFetchingQr);
    ASSERT_TRUE(WaitFor([&] { return QrShown(); }));
    EXPECT_EQ(login.QrCodesIssued(), 2u);
    // Polls 60 to 62 use the new guid. The third of them is answered with a scan, which logs in
    // and closes the window.
    for (int poll = 1; poll <= 3; ++poll) {
        timers.Step();
        ASSERT_TRUE(standin.WaitForRequests("WeChat", "Polling", 59 + poll));
    }
    ASSERT_TRUE(WaitFor([&] { return window->IsClosed(); }));
    EXPECT_EQ(window->Result(), 0);
    EXPECT_EQ(user.GetUid(), "10086");
    EXPECT_FALSE(timers.AnyRunning());
    const auto polls = standin.RequestsOf("WeChat", "Polling");
    // 59 polls of the first code plus 3 of the second.
    ASSERT_EQ(polls.size(), 62u);
    EXPECT_EQ(polls.back().Value("guid"), "guid-2");
}

TEST_F(LoginWindow, AQrAccountWithoutAPhoneBindsOneBeforeTheWindowCloses) {
    test::LoginAccount account;
    // With no phone on the account, a QR login cannot finish until a phone is bound.
    account.phone = "";
    login.SetAccount(account);
    // The first poll is answered with a scan.
    login.SetScanAfterPolls(0);
    login.SetBinding("654321");
    ASSERT_TRUE(WaitFor([&] { return QrShown(); }));
    Click(L"QRCodeOpt");
    timers.Step();
    // Page 1 of logBingTab is the binding page. The user id is already stored and the QR countdown
    // is stopped.
    ASSERT_TRUE(WaitFor([&] { return Page(L"logBingTab") == 1; }));
    EXPECT_FALSE(window->IsClosed());
    EXPECT_EQ(user.GetUid(), "10086") << "kept even if the binding is abandoned";
    EXPECT_FALSE(timers.Running(kQrTimer));
    EXPECT_EQ(window->Flow().Mode(), kBindingPhone);

    Type(L"bindPhoneREdit", QStringLiteral("13900139000"));
    Click(L"getbindVerifyBtn");
    ASSERT_TRUE(WaitFor([&] { return timers.Running(kBindTimer); }));
    timers.Step();
    EXPECT_EQ(Text(L"getbindVerifyBtn"), L"重新发送(59)");
    // The binding button has its own timer, so the login page's button is untouched.
    EXPECT_EQ(Text(L"getVerifyBtn"), L"获取验证码") << "the login page's countdown is its own";

    Type(L"bindVerifyREdit", QStringLiteral("000000"));
    Click(L"bindBtn");
    // A wrong binding code keeps the window open and enables bindBtn again.
    ASSERT_TRUE(WaitFor([&] { return Text(L"bindLbl") == Utf8ToWide(test::LoginStandin::kWrongCode); }));
    EXPECT_TRUE(Enabled(L"bindBtn"));
    Type(L"bindVerifyREdit", QStringLiteral("654321"));
    Click(L"bindBtn");
    ASSERT_TRUE(WaitFor([&] { return window->IsClosed(); }));
    EXPECT_EQ(window->Result(), 0);
    EXPECT_FALSE(timers.AnyRunning());
    // The last checkCode is the binding. Unlike a login it carries the user_id stored from the
    // scan.
    const auto bind = standin.RequestsOf("Sms", "checkCode").back();
    EXPECT_EQ(bind.Value("user_id"), "10086");
    EXPECT_EQ(bind.Value("phone"), "13900139000");
    EXPECT_EQ(bind.Value("code"), "654321");
    EXPECT_EQ(login.Account().phone, "13900139000");
}

TEST_F(LoginWindow, ServiceFailuresLeaveTheCodeButtonUsable) {
    struct Case {
        test::Outcome outcome;
        const char* serviceMessage;
        std::wstring prompt;
    };
    // The service's own message is shown when it sends one. A plain failure gives kCodeFailed. No
    // answer gives kNoAnswer only after the deadline.
    const Case cases[] = {
        {test::Outcome::Refused, "今日发送次数已达上限", L"今日发送次数已达上限"},
        {test::Outcome::Failed, "", login_text::kCodeFailed},
        {test::Outcome::Unreadable, "", L"服务器异常"},
        {test::Outcome::NoAnswer, "", login_text::kNoAnswer},
    };
    Type(L"phoneREdit", QStringLiteral("13800138000"));
    const std::uint64_t before = Handled(service::ServiceKind::SmsCode);
    std::size_t sent = 0;
    for (const Case& one : cases) {
        SCOPED_TRACE(WideToUtf8(one.prompt));
        login.SetCodeOutcome(one.outcome, one.serviceMessage);
        Click(L"getVerifyBtn");
        ASSERT_TRUE(standin.WaitForRequests("Sms", "getMsm", ++sent));
        // The transfer has failed but no reply reaches the window. After pending events run the
        // button is still off, and only the deadline steps bring it back.
        if (one.outcome == test::Outcome::NoAnswer) {
            // Nothing comes back from a failed transfer; the button returns when the wait is over.
            ASSERT_TRUE(WaitFor([&] { return Handled(service::ServiceKind::SmsCode) >= before + sent; }));
            QTest::qWait(0);
            EXPECT_FALSE(Enabled(L"getVerifyBtn"));
            timers.Step(kReplyDeadlineSeconds);
        }
        // In every case the button ends enabled, shows kGetCode and has no countdown running.
        ASSERT_TRUE(WaitFor([&] { return Enabled(L"getVerifyBtn"); }));
        EXPECT_EQ(Text(L"smsloginpromptlbl"), one.prompt);
        EXPECT_EQ(Text(L"getVerifyBtn"), L"获取验证码");
        EXPECT_FALSE(timers.Running(kSmsTimer));
    }
}

TEST_F(LoginWindow, NoPhoneNumberCodeOrKeyReachesStandardError) {
    login.SetCodeOutcome(test::Outcome::NoAnswer);
    login.SetSmsLogin("123456", test::Outcome::NoAnswer);
    const std::uint64_t codesBefore = Handled(service::ServiceKind::SmsCode);
    const std::uint64_t loginsBefore = Handled(service::ServiceKind::SmsLogin);
    testing::internal::CaptureStderr();
    Type(L"phoneREdit", QStringLiteral("13712345678"));
    Click(L"getVerifyBtn");
    Type(L"verifyREdit", QStringLiteral("24681357"));
    Click(L"msgLoginBtn");
    // Waits until both failed transfers have been processed, so anything they log falls inside the
    // capture.
    const bool bothFailed = WaitFor([&] {
        return Handled(service::ServiceKind::SmsLogin) > loginsBefore &&
               Handled(service::ServiceKind::SmsCode) > codesBefore;
    });
    // The deadline is stepped to give the buttons back, and stderr is released before the assert,
    // because a failing assert returns early and would leave the capture active.
    timers.Step(kReplyDeadlineSeconds);
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(bothFailed);
    EXPECT_EQ(errors.find("13712345678"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("24681357"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("standin-open-key"), std::string::npos) << errors;
    EXPECT_TRUE(Enabled(L"msgLoginBtn"));
}

TEST_F(LoginWindow, ClosingStopsEveryTimer) {
    ASSERT_TRUE(WaitFor([&] { return QrShown(); }));
    Type(L"phoneREdit", QStringLiteral("13800138000"));
    Click(L"getVerifyBtn");
    ASSERT_TRUE(WaitFor([&] { return timers.Running(kSmsTimer); }));
    ASSERT_TRUE(timers.Running(kQrTimer));

    // Escape closes the window the same way the caption's close button does and sets kLoginClosed
    // as the result.
    QTest::keyClick(window->Widget(), Qt::Key_Escape);  // as the caption's close button
    EXPECT_TRUE(window->IsClosed());
    EXPECT_EQ(window->Result(), kLoginClosed);
    EXPECT_FALSE(timers.AnyRunning());
    // Ticks delivered after closing must neither restart a timer nor send a request.
    window->Tick(kSmsTimer);  // a tick that was already on its way changes nothing
    window->Tick(kQrTimer);
    EXPECT_FALSE(timers.AnyRunning());
    // No poll ever went out, because the QR page was never selected, not even by these late ticks.
    EXPECT_EQ(standin.RequestsOf("WeChat", "Polling").size(), 0u);
    EXPECT_EQ(user.GetUid(), "");
}

}  // namespace
}  // namespace nimbus
