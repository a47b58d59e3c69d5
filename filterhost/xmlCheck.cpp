/*
 * Checks in one forward pass whether text is a well-formed XML document whose root element has the
 * expected name, and reports the first place it breaks as a line, a byte column and a message.
 * structure() walks the prolog and hands the root to element(), which keeps the open element names
 * on a stack of views into the text instead of recursing. element() calls attributes() and
 * reference() for tags and references. Every failure goes through fail(), which keeps only the
 * first problem and its offset. run() then weighs that offset against the first forbidden control
 * byte anywhere in the text.
 */
#include "filterhost/xmlCheck.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

namespace filterhost {

namespace {

bool isNameStart(unsigned char c) {
    // Any byte from 0x80 up counts as a name character, so UTF-8 names pass without being decoded;
    // digits, "-" and "." may only follow the first character.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}
bool isNameChar(unsigned char c) {
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}
bool isSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Control characters other than tab, line feed and carriage return: no XML 1.0 document holds
// them, raw or as a character reference.
bool isForbiddenControl(uint32_t c) {
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

// Whether a character reference names a character that XML 1.0 allows.
bool isXmlChar(uint64_t c) {
    return (c >= 0x20 && c <= 0xD7FF) || c == '\t' || c == '\n' || c == '\r' ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

std::string hexByte(uint32_t c) {
    static const char kDigits[] = "0123456789ABCDEF";
    // Only the low eight bits are written, as two upper-case hex digits, so 27 becomes "0x1B".
    return std::string("0x") + kDigits[(c >> 4) & 15] + kDigits[c & 15];
}

class Checker {
public:
    Checker(std::string_view text, std::string_view root, int maxDepth)
        : text_(text), root_(root), maxDepth_(maxDepth) {}

    std::optional<XmlProblem> run() {
        std::optional<XmlProblem> problem = structure();
        // A control character anywhere (in text, a value, a comment or a section) is a problem
        // wherever the markup around it stands, unless the markup breaks before it.
        const size_t control = firstControl();
        // A control byte at or before the structural break wins. An unfinished comment moves pos_
        // to the end before failing, so a control byte inside that comment is the one reported.
        if (control != std::string_view::npos && (!problem || control <= problemAt_)) {
            // fail() ignores every call once a problem is recorded, so the flag is cleared to let
            // this problem replace the structural one.
            failed_ = false;
            pos_ = control;
            fail("a control character (" + hexByte(uint8_t(text_[control])) +
                 ") that XML does not allow");
            return problem_;
        }
        return problem;
    }

private:
    size_t firstControl() const {
        for (size_t i = 0; i < text_.size(); ++i)
            if (isForbiddenControl(uint8_t(text_[i]))) return i;
        return std::string_view::npos;
    }

    std::optional<XmlProblem> structure() {
        // The byte order mark is skipped, but fail() still counts its three bytes in first-line
        // columns.
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
        bool rootSeen = false;
        while (!failed_) {
            skipSpace();
            if (pos_ >= text_.size()) break;
            if (text_[pos_] != '<') {
                fail(rootSeen && stack_.empty() ? "text after the root element"
                                                : "text before the root element");
                break;
            }
            // "<!--" must be tested before "<!DOCTYPE". Anything else after "<" is taken for an
            // element, so a top-level "<![CDATA[" fails as a missing name.
            if (startsWith("<?")) {
                skipPast("?>", "an unfinished processing instruction");
            } else if (startsWith("<!--")) {
                comment();
            } else if (startsWith("<!DOCTYPE")) {
                if (rootSeen)
                    fail("a document type after the root element");
                else
                    doctype();
            } else if (rootSeen) {
                fail("a second root element");
            } else {
                rootSeen = true;
                element();
            }
        }
        // Empty text, or text of only spaces, comments and processing instructions, fails here at
        // the end of the text.
        if (!failed_ && !rootSeen) fail("no root element");
        if (failed_) return problem_;
        return std::nullopt;
    }

    bool startsWith(std::string_view s) const { return text_.substr(pos_, s.size()) == s; }
    void skipSpace() {
        while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
    }
    void fail(const std::string& what) {
        if (failed_) return;
        failed_ = true;
        problemAt_ = pos_;
        XmlProblem p;
        for (size_t i = 0; i < pos_ && i < text_.size(); ++i) {
            if (text_[i] == '\n') {
                ++p.line;
                p.column = 1;
            } else {
                ++p.column;
            }
        }
        p.what = what;
        problem_ = p;
    }
    void skipPast(std::string_view end, const char* unfinished) {
        const size_t at = text_.find(end, pos_);
        if (at == std::string_view::npos) {
            // With no terminator, the problem is reported at the very end of the text.
            pos_ = text_.size();
            fail(unfinished);
            return;
        }
        pos_ = at + end.size();
    }
    void comment() {
        pos_ += 4;
        skipPast("-->", "an unfinished comment");
    }
    void doctype() {
        // The declaration ends at the first ">" outside square brackets, counted by depth. A count
        // that drops below zero still lets ">" end it.
        pos_ += 9;
        int brackets = 0;
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c == '[')
                ++brackets;
            else if (c == ']')
                --brackets;
            else if (c == '>' && brackets <= 0)
                return;
        }
        fail("an unfinished document type");
    }
    std::string_view name() {
        const size_t start = pos_;
        // On failure the result is an empty view and pos_ stays at the offending byte.
        if (pos_ >= text_.size() || !isNameStart(text_[pos_])) {
            fail("a name was expected");
            return {};
        }
        while (pos_ < text_.size() && isNameChar(text_[pos_])) ++pos_;
        return text_.substr(start, pos_ - start);
    }
    // "&name;", "&#123;" or "&#x1F;" at pos_.
    void reference() {
        // Every failure below puts pos_ back on the "&", so the reported column points at the
        // reference's start.
        const size_t start = pos_++;
        if (pos_ < text_.size() && text_[pos_] == '#') {
            ++pos_;
            // Only a lower-case "x" marks hex. "&#X41;" finds no digits and fails as a bad
            // reference.
            const bool hex = pos_ < text_.size() && text_[pos_] == 'x';
            if (hex) ++pos_;
            const size_t digits = pos_;
            uint64_t value = 0;
            while (pos_ < text_.size() && (std::isdigit((unsigned char)text_[pos_]) ||
                                           (hex && std::isxdigit((unsigned char)text_[pos_])))) {
                const int digit = std::isdigit((unsigned char)text_[pos_])
                                      ? text_[pos_] - '0'
                                      : std::tolower((unsigned char)text_[pos_]) - 'a' + 10;
                // Past the last character there is, the value only needs to stay beyond it.
                value = std::min<uint64_t>(value * (hex ? 16 : 10) + uint64_t(digit), 0x110000);
                ++pos_;
            }
            // At least one digit and a closing ";" are required.
            if (pos_ == digits || pos_ >= text_.size() || text_[pos_] != ';') {
                pos_ = start;
                fail("a bad character reference");
                return;
            }
            if (!isXmlChar(value)) {
                pos_ = start;
                // "&#0;" and "&#27;" get the control-character message. Surrogates, 0xFFFE and
                // 0xFFFF, and clamped values of 0x110000 get the general one.
                fail(isForbiddenControl(uint32_t(value))
                         ? "a reference to a control character (" + hexByte(uint32_t(value)) +
                               ") that XML does not allow"
                         : "a reference to a character that XML does not allow");
                return;
            }
        } else {
            const size_t before = pos_;
            name();
            if (failed_ || pos_ == before || pos_ >= text_.size() || text_[pos_] != ';') {
                // name() may already have failed with "a name was expected"; clearing the flag
                // lets the entity message take its place. Any well-formed name followed by ";"
                // passes.
                failed_ = false;
                pos_ = start;
                fail("a bad entity reference (\"&\" must be written \"&amp;\")");
                return;
            }
        }
        // Steps past the ";".
        ++pos_;
    }
    // The attributes and the end of a start tag; false for an empty element ("/>").
    bool attributes() {
        for (;;) {
            // Recorded before the spaces are skipped: an attribute that follows the previous one
            // with no space between, as in `<a b="1"c="2">`, leaves pos_ unmoved and fails.
            const size_t before = pos_;
            skipSpace();
            if (pos_ >= text_.size()) {
                fail("an unfinished start tag");
                return false;
            }
            if (startsWith("/>")) {
                pos_ += 2;
                return false;
            }
            if (text_[pos_] == '>') {
                ++pos_;
                return true;
            }
            if (pos_ == before) {
                fail("a space was expected between attributes");
                return false;
            }
            name();
            if (failed_) return false;
            skipSpace();
            if (pos_ >= text_.size() || text_[pos_] != '=') {
                fail("\"=\" was expected after an attribute name");
                return false;
            }
            ++pos_;
            skipSpace();
            if (pos_ >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\'')) {
                fail("an attribute value must be quoted");
                return false;
            }
            const char quote = text_[pos_++];
            // A "<" in a value fails, a "&" must form a whole reference, and every other byte, ">"
            // included, passes.
            while (!failed_ && pos_ < text_.size() && text_[pos_] != quote) {
                if (text_[pos_] == '<')
                    fail("\"<\" inside an attribute value");
                else if (text_[pos_] == '&')
                    reference();
                else
                    ++pos_;
            }
            if (failed_) return false;
            if (pos_ >= text_.size()) {
                fail("an unfinished attribute value");
                return false;
            }
            ++pos_;
        }
    }
    // The root element and everything in it, without recursion.
    void element() {
        ++pos_;
        const size_t at = pos_;
        const std::string_view rootName = name();
        if (failed_) return;
        if (rootName != root_) {
            // The position goes back to the name's start, so the report points at the wrong root
            // name.
            pos_ = at;
            fail("the root element is \"" + std::string(rootName) + "\", not \"" +
                 std::string(root_) + "\"");
            return;
        }
        // An empty root such as "<r/>" pushes nothing, so the loop below never runs and the
        // element is complete.
        if (attributes()) stack_.push_back(rootName);
        while (!failed_ && !stack_.empty()) {
            if (pos_ >= text_.size()) {
                fail("the text ends inside the element \"" + std::string(stack_.back()) + "\"");
                return;
            }
            const char c = text_[pos_];
            if (c == '&') {
                reference();
            } else if (c != '<') {
                // Character data is passed over byte by byte; only "&" and "<" start anything.
                ++pos_;
            } else if (startsWith("</")) {
                pos_ += 2;
                const size_t at = pos_;
                const std::string_view closing = name();
                if (failed_) return;
                if (closing != stack_.back()) {
                    pos_ = at;
                    fail("the end tag \"" + std::string(closing) + "\" does not match \"" +
                         std::string(stack_.back()) + "\"");
                    return;
                }
                skipSpace();
                if (pos_ >= text_.size() || text_[pos_] != '>') {
                    fail("\">\" was expected");
                    return;
                }
                ++pos_;
                // Popping the root ends the loop, and structure() then checks that nothing but
                // spaces, comments or processing instructions follows.
                stack_.pop_back();
            } else if (startsWith("<!--")) {
                comment();
            } else if (startsWith("<![CDATA[")) {
                skipPast("]]>", "an unfinished CDATA section");
            } else if (startsWith("<?")) {
                skipPast("?>", "an unfinished processing instruction");
            } else {
                ++pos_;
                // The root counts toward the depth. With maxDepth 1 the root may hold no child
                // element; with 64, a child is refused while 64 elements are open. The root itself
                // is accepted for any maxDepth.
                if (int(stack_.size()) >= maxDepth_) {
                    fail("elements are nested too deeply");
                    return;
                }
                const std::string_view child = name();
                if (failed_) return;
                if (attributes()) stack_.push_back(child);
            }
        }
    }

    std::string_view text_;
    std::string_view root_;
    int maxDepth_;
    // Byte offset of the scan; fail() turns it into a line and column.
    size_t pos_ = 0;
    bool failed_ = false;
    // Offset of the first recorded failure; run() compares the first control byte against it.
    size_t problemAt_ = 0;
    XmlProblem problem_;
    // Names of the open elements, innermost last, as views into text_.
    std::vector<std::string_view> stack_;
};

}  // namespace

std::optional<XmlProblem> checkXml(std::string_view text, std::string_view root, int maxDepth) {
    // A fresh Checker per call, so no position, stack or problem carries from one check to the
    // next.
    return Checker(text, root, maxDepth).run();
}

}  // namespace filterhost
