#pragma once
// Where the program keeps its files on a Linux desktop.
//
// Every folder follows the XDG variables and TMPDIR, so a test that points HOME,
// XDG_CONFIG_HOME and TMPDIR at its own folder never touches the real home.

#include <filesystem>
#include <string>

namespace nimbus::platform {

// $HOME, or the password database's home when HOME is unset.
std::filesystem::path HomeFolder();

// $XDG_CONFIG_HOME/NimbusOCR (default ~/.config/NimbusOCR). Holds config.ini and
// historyData. Created (with parents) on demand; the path is returned even if that fails.
std::filesystem::path ConfigFolder();

// The file config.ini inside ConfigFolder().
std::filesystem::path ConfigIniPath();

// The user's documents and desktop folders: $XDG_DOCUMENTS_DIR / $XDG_DESKTOP_DIR, then
// user-dirs.dirs in the configuration home, then $HOME/Documents and $HOME/Desktop.
std::filesystem::path DocumentsFolder();
std::filesystem::path DesktopFolder();

// ${TMPDIR:-/tmp}/nimbus-ocr-<uid>: a private per-user work folder, created mode 0700.
// Refused (empty path returned, reason in *why when given) when it exists as a symlink, as
// something other than a directory, or owned by another user. Every fixed work-file name of
// the program lives inside this folder, never directly in a shared /tmp.
std::filesystem::path PrivateTempFolder(std::string* why = nullptr);

// The folder that holds the running program.
std::filesystem::path ProgramFolder();

// The folder of the program's private helpers (wordwright, the package-name file). Installed,
// that is the private library folder next to the program's bin folder (e.g.
// /usr/lib/x86_64-linux-gnu/nimbus-ocr for /usr/bin); in a build folder, where no such folder
// exists, the helpers lie beside the program.
std::filesystem::path HelperFolder();

}  // namespace nimbus::platform
