#pragma once
// The login side of the service stand-in: SMS codes, SMS login, WeChat QR codes with their
// polling, phone binding and the account behind a login, each scripted per test.
//
//   test::LoginStandin login(standin);        // answers like a working service
//   login.codeOutcome = test::Outcome::Refused;
//
// Everything is read when a request arrives, under the script's own lock, so a test may
// change the script between two steps.

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "tests/standins/ServiceStandin.h"

namespace nimbus::test {

enum class Outcome {
    Success,
    Refused,     // success true, status false, with the script's error message
    Failed,      // success false
    Unreadable,  // an HTML error page
    NoAnswer,    // the connection breaks off: the transfer fails, nothing is posted
};

struct LoginAccount {
    std::string userId = "10086";
    std::string userName = "测试用户";
    std::string openKey = "standin-open-key";
    std::string phone = "13800138000";  // "" : the account has no phone (null in replies)
};

class LoginStandin {
public:
    // Takes over the login requests of `standin` (and serves the QR picture and the avatar).
    explicit LoginStandin(ServiceStandin& standin);

    // Sms/getMsm.
    void SetCodeOutcome(Outcome outcome, std::string errorMessage = "");
    // Sms/checkCode without user_id: `goodCode` logs `account` in, any other code is refused
    // with "验证码错误".
    void SetSmsLogin(std::string goodCode, Outcome outcome = Outcome::Success);
    // Sms/checkCode with user_id: `goodCode` binds the phone sent to the account.
    void SetBinding(std::string goodCode, Outcome outcome = Outcome::Success);
    // WeChat/Polling: each new QR code (WeChat/GetCode gives "guid-1", "guid-2", …) is
    // scanned after that many polls; -1 never. Polls of an older guid keep "waiting".
    void SetScanAfterPolls(int polls, Outcome outcome = Outcome::Success);
    // The account that logs in; its phone decides whether a QR login must bind one.
    void SetAccount(LoginAccount account);
    // WeChat/GetLoginStatus answers with this open key.
    void SetLoginStatusKey(std::string openKey);

    LoginAccount Account() const;
    // How many QR codes were handed out.
    std::size_t QrCodesIssued() const;

    static constexpr const char* kWrongCode = "验证码错误";
    static constexpr const char* kQrPicturePath = "/files/login-qr.png";
    static constexpr const char* kAvatarPath = "/files/login-avatar.png";

private:
    struct Script;
    std::shared_ptr<Script> script_;
};

}  // namespace nimbus::test
