#pragma once
// What the desktop does for the program's documents: open a file or folder with its default
// application, show a file in the file manager, move a document to the trash.

#include <QUrl>
#include <filesystem>
#include <functional>
#include <string>

namespace nimbus {

// Hands a URL to the desktop (xdg-open); true when it was handed over.
using UrlOpener = std::function<bool(const QUrl&)>;
UrlOpener DesktopUrlOpener();

// Opens a file or a folder. Returns the message the user must see, "" on success: an empty
// path is "未找到文件。" / "未找到文件夹。", a path that does not exist or that the desktop
// refused is "打开文件“…”失败。" / "打开文件夹“…”失败。".
std::wstring OpenPath(const std::filesystem::path& path, bool folder,
                      const UrlOpener& opener = DesktopUrlOpener());

// Asks the file manager to show the file selected (org.freedesktop.FileManager1.ShowItems).
// False when no file manager offers that or the call failed.
bool ShowInFileManager(const std::filesystem::path& file);

// Moves the document to the desktop's trash; where the trash cannot take it, deletes it. True
// when the file is gone (also when it was gone already).
bool TrashOrDelete(const std::filesystem::path& file);

}  // namespace nimbus
