/*
 * Extracts the plain text of an RTF document in one forward pass. Reader walks the bytes and keeps
 * a stack of group states, so that a font or a skipped destination ends with its group. Unicode
 * escapes and ASCII go straight to the output, while 8-bit bytes collect in pendingBytes_ until
 * flushBytes has Decoder convert them through ICU in the current font's code page. Those bytes
 * must be flushed before anything that adds output or changes the font or code page, or text comes
 * out misplaced or misread.
 */
#include "Gleaner/RtfReader.hpp"

#include <unicode/ucnv.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <map>
#include <memory>
#include <vector>

#include "Core/System/Text.hpp"

namespace gleaner {

namespace {

// Destinations whose content is not text of the document.
constexpr std::array<std::string_view, 43> kSkippedDestinations{
    "annotation", "atnauthor", "atndate",   "atnid",     "author",     "bkmkend",    "bkmkstart",
    "colortbl",   "comment",   "datastore", "docvar",    "falt",       "filetbl",    "fldinst",
    "fonttbl",    "footer",    "footerf",   "footerl",   "footerr",    "generator",  "header",
    "headerf",    "headerl",   "headerr",   "info",      "latentstyles", "listoverridetable", "listtable",
    "nonshppict", "objclass",  "objdata",   "objname",   "operator",   "panose",     "pgdsctbl",
    "pict",       "revtbl",    "rsidtbl",   "stylesheet", "themedata", "colorschememapping", "xmlnstbl",
    "title"};

struct Symbol {
    std::string_view word;
    char32_t scalar;
};
constexpr std::array<Symbol, 15> kSymbols{{{"bullet", 0x2022},
                                           {"emdash", 0x2014},
                                           {"emspace", 0x2003},
                                           {"endash", 0x2013},
                                           {"enspace", 0x2002},
                                           {"ldblquote", 0x201C},
                                           {"lquote", 0x2018},
                                           {"ltrmark", 0x200E},
                                           {"qmspace", 0x2005},
                                           {"rdblquote", 0x201D},
                                           {"rquote", 0x2019},
                                           {"rtlmark", 0x200F},
                                           {"tab", 0x0009},
                                           {"zwj", 0x200D},
                                           {"zwnj", 0x200C}}};

// Windows code page of a font's \fcharset; 0 when it follows the document.
int codePageOfCharset(int charset) {
    // A Shift-JIS font, charset 128, gives 932; charset 0 gives 0 and leaves the document's page
    // in force.
    switch (charset) {
        case 77: return 10000;
        case 128: return 932;
        case 129: return 949;
        case 134: return 936;
        case 136: return 950;
        case 161: return 1253;
        case 162: return 1254;
        case 163: return 1258;
        case 177: return 1255;
        case 178: return 1256;
        case 186: return 1257;
        case 204: return 1251;
        case 222: return 874;
        case 238: return 1250;
        default: return 0;
    }
}

class Decoder {
public:
    ~Decoder() {
        for (auto& [page, converter] : converters_) {
            if (converter) ucnv_close(converter);
        }
    }

    // Appends `bytes`, read in `codePage`, to `out` as UTF-8. Unknown code pages read as 1252.
    void decode(int codePage, std::string_view bytes, std::string& out) {
        UConverter* converter = converterFor(codePage);
        if (!converter) converter = converterFor(1252);
        if (!converter) return;
        std::u16string buffer(bytes.size() * 2 + 4, u'\0');
        UErrorCode status = U_ZERO_ERROR;
        ucnv_reset(converter);
        const int32_t length = ucnv_toUChars(converter, buffer.data(), static_cast<int32_t>(buffer.size()),
                                             bytes.data(), static_cast<int32_t>(bytes.size()), &status);
        if (U_FAILURE(status)) return;
        buffer.resize(static_cast<std::size_t>(length));
        out += core::text::toUTF8(buffer);
    }

private:
    UConverter* converterFor(int codePage) {
        auto found = converters_.find(codePage);
        if (found != converters_.end()) return found->second;
        UConverter* converter = nullptr;
        for (const std::string& name : candidateNames(codePage)) {
            UErrorCode status = U_ZERO_ERROR;
            converter = ucnv_open(name.c_str(), &status);
            if (U_SUCCESS(status) && converter) break;
            converter = nullptr;
        }
        // Failures are stored as null too, so an unknown page is looked up in ICU only once.
        converters_[codePage] = converter;
        return converter;
    }

    // Page 437 tries windows-437, then cp437, then ibm-437, and the first that ICU opens is used.
    static std::vector<std::string> candidateNames(int codePage) {
        const std::string number = std::to_string(codePage);
        switch (codePage) {
            case 10000: return {"macintosh"};
            case 65001: return {"UTF-8"};
            case 932: return {"windows-31j", "cp932"};
            default: return {"windows-" + number, "cp" + number, "ibm-" + number};
        }
    }

    std::map<int, UConverter*> converters_;
};

// Copied into each nested group and dropped at its closing brace, which is how RTF scopes these
// settings.
struct GroupState {
    bool skip = false;
    bool fontTable = false;
    int ucSkip = 1;  // fallback characters after \uN
    int font = -1;   // -1: the document's default font
};

// Reads a single document: run moves the output away at the end, so a reader serves for one call.
class Reader {
public:
    explicit Reader(std::string_view input) : in_(input) {}

    std::string run() {
        // This base state lies under the document's own group, so state() is valid even outside
        // all braces.
        stack_.push_back(GroupState{});
        while (pos_ < in_.size()) {
            const char c = in_[pos_++];
            if (c == '{') {
                // Decoding looks at the current group's font, so pending bytes go out before the
                // stack changes.
                flushBytes();
                openGroup();
            } else if (c == '}') {
                flushBytes();
                closeGroup();
            } else if (c == '\\') {
                controlSequence();
            } else if (c == '\r' || c == '\n') {
                // Line breaks in the source carry no meaning.
            } else {
                textByte(static_cast<unsigned char>(c));
            }
        }
        flushBytes();
        flushSurrogate();
        return std::move(out_);
    }

private:
    // Deeper groups share the state of this depth, so hostile nesting costs no memory.
    static constexpr std::size_t kMaxDepth = 1024;

    GroupState& state() { return stack_.back(); }

    // Past the limit only a counter grows, and closeGroup counts it down before popping, so braces
    // keep pairing up.
    void openGroup() {
        if (stack_.size() >= kMaxDepth) {
            ++overflow_;
        } else {
            stack_.push_back(stack_.back());
        }
        // A brace ends the run of fallback characters, even when fewer than ucSkip were seen.
        fallbackRemaining_ = 0;
    }

    void closeGroup() {
        if (overflow_ > 0) {
            --overflow_;
        } else if (stack_.size() > 1) {
            stack_.pop_back();
        }
        fallbackRemaining_ = 0;
    }

    // A fallback character after \uN is consumed here; answers whether it was.
    bool consumeFallback() {
        if (fallbackRemaining_ <= 0) return false;
        --fallbackRemaining_;
        return true;
    }

    void textByte(unsigned char byte) {
        if (consumeFallback() || state().skip) return;
        if (byte < 0x80) {
            flushBytes();
            emit(byte);
        } else {
            pendingBytes_.push_back(static_cast<char>(byte));
        }
    }

    // Called just after a backslash. A letter starts a control word, an apostrophe a hex byte, and
    // anything else is a one-character symbol; a backslash at the end of the input is dropped.
    void controlSequence() {
        if (pos_ >= in_.size()) return;
        const char c = in_[pos_];
        if (isLetter(c)) {
            controlWord();
            return;
        }
        ++pos_;
        if (c == '\'') {
            // No flush here: a character of a double-byte page can span two escapes, as \'83\'41
            // does in page 932. This is also why hex bytes below 0x80 wait instead of being
            // written as ASCII.
            hexByte();
            return;
        }
        flushBytes();
        if (consumeFallback()) return;
        switch (c) {
            // Marks a destination that readers may ignore; here the whole group is skipped,
            // whatever word follows.
            case '*': state().skip = true; return;
            case '\\': case '{': case '}': if (!state().skip) emit(static_cast<unsigned char>(c)); return;
            case '~': if (!state().skip) emit(0x00A0); return;
            case '_': if (!state().skip) emit(0x2011); return;
            case '\r': case '\n': if (!state().skip) emit('\n'); return;
            case '\t': if (!state().skip) emit('\t'); return;
            default: return;  // "\-" (optional hyphen), "\|", "\:" and unknown symbols show nothing
        }
    }

    void hexByte() {
        int value = 0;
        int digits = 0;
        while (digits < 2 && pos_ < in_.size()) {
            const int d = hexValue(in_[pos_]);
            if (d < 0) break;
            value = value * 16 + d;
            ++pos_;
            ++digits;
        }
        // The digits are already consumed at this point, so the whole escape counts as one
        // fallback character.
        if (consumeFallback() || state().skip || digits == 0) return;
        pendingBytes_.push_back(static_cast<char>(value));
    }

    // Parses the letters, an optional signed number and one delimiting space, then passes word and
    // number to apply. Letters past the 32nd are left to be read as text.
    void controlWord() {
        const std::size_t start = pos_;
        while (pos_ < in_.size() && isLetter(in_[pos_]) && pos_ - start < 32) ++pos_;
        const std::string_view word = in_.substr(start, pos_ - start);
        std::optional<int> parameter;
        const std::size_t numberStart = pos_;
        if (pos_ < in_.size() && in_[pos_] == '-') ++pos_;
        while (pos_ < in_.size() && isDigit(in_[pos_])) ++pos_;
        // A minus with no digits after it is not a parameter; the position goes back and it is
        // read as text.
        if (pos_ > numberStart && !(pos_ == numberStart + 1 && in_[numberStart] == '-')) {
            long long value = 0;
            const auto [end, error] = std::from_chars(in_.data() + numberStart, in_.data() + pos_, value);
            (void)end;
            // On overflow from_chars leaves value at 0, so the sign picks the limit.
            if (error == std::errc::result_out_of_range) value = in_[numberStart] == '-' ? INT_MIN : INT_MAX;
            parameter = static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
        } else {
            pos_ = numberStart;
        }
        if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;

        if (word == "bin") {
            // Binary data: its bytes are not RTF and must not be parsed as such.
            const auto count = static_cast<std::size_t>(std::max(parameter.value_or(0), 0));
            // Capped at what is left, so a count larger than the input ends the parse instead of
            // running past it.
            pos_ += std::min(count, in_.size() - pos_);
            return;
        }
        // The word may add output or change the code page. \f does its own flush in apply, just
        // before the font changes.
        if (word != "f") flushBytes();
        if (consumeFallback()) return;
        apply(word, parameter);
    }

    // Acts on one word in order: font table entries, destinations to skip, settings, then output.
    // Settings are still read in skipped groups, as the skip test comes after them.
    void apply(std::string_view word, std::optional<int> parameter) {
        GroupState& s = state();
        // Font numbers and charsets are read inside the (skipped) font table.
        if (s.fontTable) {
            // A font's \f number comes before its \fcharset, and currentTableFont_ carries it from
            // one word to the other.
            if (word == "f" && parameter) currentTableFont_ = *parameter;
            if (word == "fcharset" && parameter && currentTableFont_) {
                fontCodePages_[*currentTableFont_] = codePageOfCharset(*parameter);
            }
            return;
        }
        if (word == "fonttbl") {
            // skip hides the font names, while fontTable still lets numbers and charsets through,
            // in nested groups too.
            s.fontTable = true;
            s.skip = true;
            return;
        }
        if (std::find(kSkippedDestinations.begin(), kSkippedDestinations.end(), word) != kSkippedDestinations.end()) {
            // Nested groups inherit the skip; within the depth limit, the closing brace restores
            // the outer state and ends it.
            s.skip = true;
            return;
        }
        if (word == "ansicpg" && parameter) {
            documentCodePage_ = *parameter;
        } else if (word == "ansi") {
            documentCodePage_ = 1252;
        } else if (word == "mac") {
            documentCodePage_ = 10000;
        } else if (word == "pc") {
            documentCodePage_ = 437;
        } else if (word == "pca") {
            documentCodePage_ = 850;
        } else if (word == "deff" && parameter) {
            defaultFont_ = *parameter;
        } else if (word == "f" && parameter) {
            flushBytes();
            s.font = *parameter;
        } else if (word == "uc" && parameter) {
            s.ucSkip = std::clamp(*parameter, 0, 16);
        }
        if (s.skip) return;

        if (word == "u" && parameter) {
            unicode(*parameter);
            fallbackRemaining_ = s.ucSkip;
        } else if (word == "par" || word == "line" || word == "sect" || word == "page") {
            emit('\n');
        } else if (word == "cell" || word == "nestcell") {
            emit('\t');
        } else if (word == "row" || word == "nestrow") {
            // Each \cell wrote a tab, so the last one gives way to the line break: a\cell
            // b\cell\row becomes a, tab, b, newline.
            if (!out_.empty() && out_.back() == '\t') out_.pop_back();
            emit('\n');
        } else {
            for (const auto& symbol : kSymbols) {
                if (symbol.word == word) {
                    emit(symbol.scalar);
                    return;
                }
            }
        }
    }

    void unicode(int parameter) {
        // Parameters are signed 16-bit: negative values stand for code units above 0x7FFF.
        if (parameter < -32768 || parameter > 65535) return;
        // For example, -10179 becomes 55357, which is 0xD83D, a lead surrogate.
        const auto unit = static_cast<char16_t>(parameter < 0 ? parameter + 65536 : parameter);
        if (U16_IS_LEAD(unit)) {
            flushSurrogate();
            pendingLead_ = unit;
            return;
        }
        if (U16_IS_TRAIL(unit)) {
            if (pendingLead_) {
                // 0xD83D followed by 0xDE00 gives U+1F600.
                const char32_t scalar = U16_GET_SUPPLEMENTARY(*pendingLead_, unit);
                pendingLead_.reset();
                emitScalar(scalar);
            } else {
                emitScalar(0xFFFD);
            }
            return;
        }
        if (unit != 0) emit(unit);
    }

    // Settles an unpaired lead surrogate as U+FFFD before writing, so the replacement lands ahead
    // of the new character. emitScalar alone is for callers that have dealt with the lead already.
    void emit(char32_t scalar) {
        flushSurrogate();
        emitScalar(scalar);
    }

    void emitScalar(char32_t scalar) {
        if (scalar < 0x80) {
            out_ += static_cast<char>(scalar);
        } else {
            out_ += core::text::fromScalar(scalar);
        }
    }

    void flushSurrogate() {
        if (pendingLead_) {
            pendingLead_.reset();
            emitScalar(0xFFFD);
        }
    }

    // Decodes the waiting bytes as one run, so multi-byte characters stay whole. The group's font
    // picks the page, or the default font if the group has none, and the document's page serves
    // when that font has no page of its own. In a font with \fcharset204, byte 0xCF is read in
    // page 1251 as the Cyrillic letter U+041F.
    void flushBytes() {
        if (pendingBytes_.empty()) return;
        flushSurrogate();
        int codePage = documentCodePage_;
        const int font = state().font >= 0 ? state().font : defaultFont_;
        if (auto found = fontCodePages_.find(font); found != fontCodePages_.end() && found->second != 0) {
            codePage = found->second;
        }
        decoder_.decode(codePage, pendingBytes_, out_);
        pendingBytes_.clear();
    }

    static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static int hexValue(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    std::string_view in_;
    std::size_t pos_ = 0;
    std::string out_;
    std::vector<GroupState> stack_;
    std::size_t overflow_ = 0;
    int fallbackRemaining_ = 0;
    std::string pendingBytes_;  // 8-bit text waiting for its code page
    std::optional<char16_t> pendingLead_;
    int documentCodePage_ = 1252;
    int defaultFont_ = -1;
    std::optional<int> currentTableFont_;
    std::map<int, int> fontCodePages_;
    Decoder decoder_;
};

}  // namespace

// Answers nothing for input over the size limit or without the opening {\rtf, before any parsing;
// the version number and the final closing brace are not checked.
std::optional<std::string> RtfReader::plainText(std::string_view bytes) {
    if (bytes.size() > maxDocumentBytes || bytes.substr(0, 5) != "{\\rtf") return std::nullopt;
    return Reader(bytes).run();
}

}  // namespace gleaner
