#pragma once
// The custom window messages that worker threads and windows exchange. Senders always post
// (HandleTable::Post*), never call a window; payloads are owned by the message and released
// by the handle table after the receiver's HandleCustomMessage returns.

#include "platform/HandleTable.h"

namespace nimbus {

using platform::kWmUser;

// Recognition worker -> the job's window. lParam: ProgressInfo* (file index, page, page count).
inline constexpr unsigned WM_RECOG_PROGRESS = kWmUser + 1;
// Recognition worker -> main window. lParam: the job's RecogType.
inline constexpr unsigned WM_RECOG_DONE = kWmUser + 2;
// Reply dispatcher -> login window. wParam: copy of the Response; lParam: the tag's lParam.
inline constexpr unsigned WM_SMS_CODE_REPLY = kWmUser + 3;
inline constexpr unsigned WM_QR_CODE_REPLY = kWmUser + 4;
// Reply dispatcher -> the window that started a download. wParam: the saved file's path;
// lParam: 0 QR code image, 1 avatar, 2 installer.
inline constexpr unsigned WM_DOWNLOAD_DONE = kWmUser + 5;
inline constexpr unsigned WM_QR_POLL_REPLY = kWmUser + 6;
inline constexpr unsigned WM_SMS_LOGIN_REPLY = kWmUser + 7;
inline constexpr unsigned WM_BIND_PHONE_REPLY = kWmUser + 8;
// Reply dispatcher -> main window. lParam 1: send the login statistics after a good reply.
inline constexpr unsigned WM_USER_INFO_REPLY = kWmUser + 9;
// Reply dispatcher -> main window. lParam 1: automatic check at start-up; 0: asked for.
inline constexpr unsigned WM_UPGRADE_REPLY = kWmUser + 10;
// Reply dispatcher's progress callback -> update window. wParam: the progress record.
inline constexpr unsigned WM_DOWNLOAD_PROGRESS = kWmUser + 11;
// Tray icon -> main window. wParam: icon id (107); lParam: the mouse event on the icon.
inline constexpr unsigned WM_TRAY_NOTIFY = kWmUser + 16;
// Reply dispatcher -> main window. wParam: copy of the Response.
inline constexpr unsigned WM_LOGIN_STATUS_REPLY = kWmUser + 17;

}  // namespace nimbus
