#pragma once
// What the compare window decides without a window: which page is shown, which paging
// buttons show, the title, and the corrections typed into each page's text until they are
// stored into the job's texts.
//
// Corrections are kept per page while the user pages back and forth, so paging never drops
// what was typed; repealing drops the current page's corrections; storing writes every
// corrected page into the job's texts.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace nimbus {

class ComparePages {
public:
    // `stored` are the job's texts, one per page.
    explicit ComparePages(std::vector<std::wstring> stored);

    int Count() const { return static_cast<int>(stored_.size()); }
    // -1 before the first page is shown (and always without pages).
    int Current() const { return current_; }
    bool HasPage() const { return current_ >= 0 && current_ < Count(); }

    // Keeps `text` as what the current page's text box holds, before the page changes.
    void Edit(const std::wstring& text);
    // One page on or back; false when there is none (the current page stays).
    bool Forward();
    bool Back();
    bool ShowsBack() const { return Count() >= 2 && current_ > 0; }
    bool ShowsForward() const { return Count() >= 2 && current_ < Count() - 1; }

    // The current page's text as the user left it (corrected or stored).
    std::wstring Text() const;
    // Drops the current page's corrections and gives its stored text.
    std::wstring Repeal();
    bool HasCorrections() const { return !edits_.empty(); }

    // Writes every corrected page into `texts` (the job's texts, same order); true when a
    // text changed. The corrections then count as stored.
    bool StoreInto(std::vector<std::wstring>& texts);

private:
    std::vector<std::wstring> stored_;
    std::map<int, std::wstring> edits_;  // only pages whose text differs from the stored one
    int current_ = -1;
};

// "对比：name"; for a PDF (by its extension, any case) the name is cut to 20 characters
// followed by "..." and the page follows: "对比：name（第2页，共7页）".
std::wstring CompareTitle(const std::wstring& fileName, int pageNumber, int pageCount);

}  // namespace nimbus
