#include "recognition/pdf/SystemFonts.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <mupdf/ucdn.h>

#include "platform/UniqueHandle.h"

namespace nimbus::recognition {

namespace {

using PatternHolder = UniqueHandle<FcPattern, FcPatternDestroy>;

struct FontFile {
    std::string path;
    int index = 0;
    std::string family;
    std::string postscriptName;
};

// What fontconfig offers for the request; `language` (e.g. "zh-cn") is required to be
// covered when given, so a Latin font is never handed out for Chinese text.
std::optional<FontFile> Match(const std::string& family, const char* language, bool bold, bool italic) {
    PatternHolder pattern(FcPatternCreate());
    if (pattern.get() == nullptr) {
        return std::nullopt;
    }
    if (!family.empty()) {
        FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    }
    if (language != nullptr) {
        FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>(language));
    }
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    if (FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern) == FcFalse) {
        return std::nullopt;
    }
    FcDefaultSubstitute(pattern.get());

    FcResult result = FcResultNoMatch;
    PatternHolder match(FcFontMatch(nullptr, pattern.get(), &result));
    if (match.get() == nullptr || result != FcResultMatch) {
        return std::nullopt;
    }
    FcChar8* file = nullptr;
    if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch || file == nullptr) {
        return std::nullopt;
    }
    if (language != nullptr) {
        FcLangSet* languages = nullptr;
        if (FcPatternGetLangSet(match.get(), FC_LANG, 0, &languages) != FcResultMatch ||
            FcLangSetHasLang(languages, reinterpret_cast<const FcChar8*>(language)) != FcLangEqual) {
            return std::nullopt;
        }
    }
    FontFile found;
    found.path = reinterpret_cast<const char*>(file);
    int index = 0;
    if (FcPatternGetInteger(match.get(), FC_INDEX, 0, &index) == FcResultMatch) {
        found.index = index;
    }
    FcChar8* text = nullptr;
    if (FcPatternGetString(match.get(), FC_FAMILY, 0, &text) == FcResultMatch && text != nullptr) {
        found.family = reinterpret_cast<const char*>(text);
    }
    if (FcPatternGetString(match.get(), FC_POSTSCRIPT_NAME, 0, &text) == FcResultMatch && text != nullptr) {
        found.postscriptName = reinterpret_cast<const char*>(text);
    }
    return found;
}

// Lower case without spaces, for comparing "Times New Roman" with "TimesNewRoman".
std::string Folded(const std::string& name) {
    std::string out;
    for (unsigned char c : name) {
        if (c != ' ') {
            out.push_back(static_cast<char>(std::tolower(c)));
        }
    }
    return out;
}

bool IsValidUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        if (c < 0x80) {
            extra = 0;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
        } else {
            return false;
        }
        if (extra > text.size() - i - 1) {
            return false;
        }
        for (size_t k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += extra + 1;
    }
    return true;
}

// "ABCDEF+Arial,Bold" → "Arial,Bold": the six capitals and "+" mark a subset, not a name.
std::string WithoutSubsetTag(const char* name) {
    std::string clean = name != nullptr ? name : "";
    if (clean.size() > 7 && clean[6] == '+' &&
        std::all_of(clean.begin(), clean.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; })) {
        clean.erase(0, 7);
    }
    return clean;
}

struct MappedFile {
    const unsigned char* data = nullptr;
    size_t size = 0;
};

// System font files are mapped once per process and stay mapped until it ends, shared by
// every document and context: a Chinese font is 20 to 30 MB, and reading it into memory
// for each document (or each font name a PDF uses) would cost that much every time.
std::optional<MappedFile> MapFontFile(const std::string& path) {
    static std::mutex mutex;
    static std::map<std::string, MappedFile> mapped;
    std::lock_guard<std::mutex> lock(mutex);
    if (const auto found = mapped.find(path); found != mapped.end()) {
        return found->second;
    }
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        return std::nullopt;
    }
    struct stat info {};
    void* data = MAP_FAILED;
    if (::fstat(fd.Get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        data = ::mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd.Get(), 0);
    }
    if (data == MAP_FAILED) {
        return std::nullopt;
    }
    MappedFile file{static_cast<const unsigned char*>(data), static_cast<size_t>(info.st_size)};
    mapped.emplace(path, file);
    return file;
}

// Loads the font inside a guard of our own: a font that fails to load is simply not offered.
fz_font* LoadFont(fz_context* ctx, const FontFile& file) {
    const std::optional<MappedFile> mapped = MapFontFile(file.path);
    if (!mapped) {
        return nullptr;
    }
    const char* name = file.family.empty() ? nullptr : file.family.c_str();
    fz_buffer* buffer = nullptr;
    fz_font* font = nullptr;
    fz_var(buffer);
    fz_var(font);
    fz_try(ctx) {
        buffer = fz_new_buffer_from_shared_data(ctx, mapped->data, mapped->size);
        font = fz_new_font_from_buffer(ctx, name, buffer, file.index, 0);
    }
    fz_always(ctx) {
        fz_drop_buffer(ctx, buffer);
    }
    fz_catch(ctx) {
        font = nullptr;
    }
    return font;
}

fz_font* LoadNamedFont(fz_context* ctx, const char* name, int bold, int italic, int /*needsExactMetrics*/) {
    std::string clean = WithoutSubsetTag(name);
    if (clean.empty() || !IsValidUtf8(clean)) {
        return nullptr;
    }
    std::string family = clean.substr(0, clean.find_first_of(",-"));
    std::optional<FontFile> file = Match(family, nullptr, bold != 0, italic != 0);
    // fontconfig always answers with something; only the font actually named is wanted here,
    // otherwise MuPDF's own substitutes (which follow the PDF's metrics) do better.
    if (!file || (Folded(file->family) != Folded(family) && Folded(file->postscriptName) != Folded(clean))) {
        return nullptr;
    }
    return LoadFont(ctx, *file);
}

struct Ordering {
    const char* language;
    const char* sansFamily;
    const char* serifFamily;
};

Ordering OrderingFor(int ordering) {
    switch (ordering) {
        case FZ_ADOBE_CNS:
            return {"zh-tw", "Noto Sans CJK TC", "Noto Serif CJK TC"};
        case FZ_ADOBE_JAPAN:
            return {"ja", "Noto Sans CJK JP", "Noto Serif CJK JP"};
        case FZ_ADOBE_KOREA:
            return {"ko", "Noto Sans CJK KR", "Noto Serif CJK KR"};
        case FZ_ADOBE_GB:
        default:
            return {"zh-cn", "Noto Sans CJK SC", "Noto Serif CJK SC"};
    }
}

fz_font* LoadCjkFont(fz_context* ctx, const char* name, int ordering, int serif) {
    const Ordering wanted = OrderingFor(ordering);
    std::string clean = WithoutSubsetTag(name);
    std::string family = clean.substr(0, clean.find(','));
    // The named font when it is installed and has the script, then Noto CJK of the style the
    // PDF asks for, then any font for the language.
    std::optional<FontFile> file;
    if (!family.empty() && IsValidUtf8(family)) {
        file = Match(family, wanted.language, false, false);
        if (file && Folded(file->family) != Folded(family)) {
            file.reset();
        }
    }
    if (!file) {
        file = Match(serif ? wanted.serifFamily : wanted.sansFamily, wanted.language, false, false);
    }
    if (!file) {
        file = Match(serif ? wanted.sansFamily : wanted.serifFamily, wanted.language, false, false);
    }
    if (!file) {
        file = Match(serif ? "serif" : "sans-serif", wanted.language, false, false);
    }
    return file ? LoadFont(ctx, *file) : nullptr;
}

// Used when text has characters the chosen font lacks (e.g. form fields, annotations).
fz_font* LoadFallbackFont(fz_context* ctx, int script, int language, int serif, int /*bold*/,
                          int /*italic*/) {
    switch (script) {
        case UCDN_SCRIPT_HIRAGANA:
        case UCDN_SCRIPT_KATAKANA:
            return LoadCjkFont(ctx, nullptr, FZ_ADOBE_JAPAN, serif);
        case UCDN_SCRIPT_HANGUL:
            return LoadCjkFont(ctx, nullptr, FZ_ADOBE_KOREA, serif);
        case UCDN_SCRIPT_BOPOMOFO:
            return LoadCjkFont(ctx, nullptr, FZ_ADOBE_CNS, serif);
        case UCDN_SCRIPT_HAN:
            if (language == FZ_LANG_ja) {
                return LoadCjkFont(ctx, nullptr, FZ_ADOBE_JAPAN, serif);
            }
            if (language == FZ_LANG_ko) {
                return LoadCjkFont(ctx, nullptr, FZ_ADOBE_KOREA, serif);
            }
            if (language == FZ_LANG_zh_Hant) {
                return LoadCjkFont(ctx, nullptr, FZ_ADOBE_CNS, serif);
            }
            return LoadCjkFont(ctx, nullptr, FZ_ADOBE_GB, serif);
        default:
            return nullptr;
    }
}

}  // namespace

void InstallSystemFontLoaders(fz_context* ctx) {
    fz_install_load_system_font_funcs(ctx, LoadNamedFont, LoadCjkFont, LoadFallbackFont);
}

}  // namespace nimbus::recognition
