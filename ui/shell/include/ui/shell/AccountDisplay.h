#pragma once
// The account corner of the main window (the round picture and the name button), and the
// hourly check whether the account is still logged in on this machine only.

#include <cstdint>
#include <functional>
#include <string>

namespace nimbus {

inline constexpr const wchar_t* kDefaultHead = L"Main\\unHead.png";
inline constexpr const wchar_t* kDefaultLoginPicture = L"Main\\login.png";

struct AccountDisplay {
    std::wstring headImage;    // loginBtn's image
    std::wstring headTip;      // loginBtn's tooltip
    std::wstring nameText;     // LognBtn1's text
    std::wstring nameTip;      // LognBtn1's tooltip
    std::wstring namePicture;  // the picture inside LognBtn1's image description
};

// `avatar` and `userName` are the stored ones (used only when logged in).
AccountDisplay AccountDisplayOf(bool loggedIn, const std::wstring& avatar, const std::wstring& userName);

// Puts `picture` into an image description in place of its file='…' value; a description
// without one becomes the picture alone.
std::wstring ReplaceImageFile(const std::wstring& description, const std::wstring& picture);

// Decides when the login status is asked for again: at most once an hour, counted from the
// start of the program, and only while someone is logged in.
class LoginCheckClock {
public:
    using Clock = std::function<std::int64_t()>;  // milliseconds since the program started
    static constexpr std::int64_t kInterval = 3'600'000;

    explicit LoginCheckClock(Clock clock = ProcessClock());
    // True (and the hour starts again) when a check is due.
    bool Due(bool loggedIn);
    static Clock ProcessClock();

private:
    Clock clock_;
    std::int64_t lastCheck_ = 0;
};

}  // namespace nimbus
