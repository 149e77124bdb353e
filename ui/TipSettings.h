#pragma once
// The three "不再提示" settings of config.ini (section "config"): a reader and a writer per
// key. A key that is absent reads as on; a value that does not begin with a number reads as
// 0, that is off. Writers store "1" or "0" and return false when the file could not be
// written (the change is then lost; callers carry on).

namespace nimbus {

inline constexpr const char* kConfigSection = "config";
inline constexpr const char* kCopyToClipbrDTipKey = "CopyToClipbrDTip";
inline constexpr const char* kDeleteAllhistoryTipKey = "DeleteAllhistoryTip";
inline constexpr const char* kDeletehistoryItenTipKey = "DeletehistoryItenTip";

// The "copied to the clipboard" tip after copying a result.
bool ReadCopyToClipbrDTip();
bool WriteCopyToClipbrDTip(bool on);
// The question before deleting all history documents.
bool ReadDeleteAllhistoryTip();
bool WriteDeleteAllhistoryTip(bool on);
// The question before deleting one history document.
bool ReadDeletehistoryItenTip();
bool WriteDeletehistoryItenTip(bool on);

}  // namespace nimbus
