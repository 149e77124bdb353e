#pragma once
// The documents of earlier jobs, oldest first, at most 50, and the file "historyData" in the
// configuration folder that keeps them across runs (one full path per line, UTF-8).

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace nimbus {

class HistoryList {
public:
    static constexpr std::size_t kMaxEntries = 50;

    // The file in the configuration folder.
    static std::filesystem::path DefaultFile();

    // Appends a path (an empty one adds nothing); drops the oldest beyond the limit. The
    // dropped entry's document stays on disk. True when the path was added.
    bool Add(const std::filesystem::path& path);
    void RemoveAt(std::size_t index);
    void Clear() { paths_.clear(); }
    const std::vector<std::filesystem::path>& Paths() const { return paths_; }
    std::size_t Size() const { return paths_.size(); }

    // Replaces the list with what the file holds: its last 50 usable lines. A missing or
    // unreadable file gives an empty list; damaged lines (empty, NUL bytes, longer than any
    // path) are skipped.
    void Load(const std::filesystem::path& file);
    // Writes the list as a new file renamed over the old one; false when it failed (the old
    // file is then unchanged).
    bool Save(const std::filesystem::path& file) const;

private:
    std::vector<std::filesystem::path> paths_;
};

// The image description of a row's icon: the text icon for a path ending exactly in ".txt",
// the Word icon otherwise.
std::wstring HistoryIconOf(const std::filesystem::path& path);
// The folder a row's "open folder" opens: the path cut before its last "/".
std::filesystem::path FolderOfEntry(const std::filesystem::path& path);

}  // namespace nimbus
