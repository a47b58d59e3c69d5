#include "filterhost/xmlCheck.h"

#include <cctype>
#include <vector>

namespace filterhost {

namespace {

bool isNameStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}
bool isNameChar(unsigned char c) {
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}
bool isSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

class Checker {
public:
    Checker(std::string_view text, std::string_view root, int maxDepth)
        : text_(text), root_(root), maxDepth_(maxDepth) {}

    std::optional<XmlProblem> run() {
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
        if (!failed_ && !rootSeen) fail("no root element");
        if (failed_) return problem_;
        return std::nullopt;
    }

private:
    bool startsWith(std::string_view s) const { return text_.substr(pos_, s.size()) == s; }
    void skipSpace() {
        while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
    }
    void fail(const std::string& what) {
        if (failed_) return;
        failed_ = true;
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
        if (pos_ >= text_.size() || !isNameStart(text_[pos_])) {
            fail("a name was expected");
            return {};
        }
        while (pos_ < text_.size() && isNameChar(text_[pos_])) ++pos_;
        return text_.substr(start, pos_ - start);
    }
    // "&name;", "&#123;" or "&#x1F;" at pos_.
    void reference() {
        const size_t start = pos_++;
        if (pos_ < text_.size() && text_[pos_] == '#') {
            ++pos_;
            const bool hex = pos_ < text_.size() && text_[pos_] == 'x';
            if (hex) ++pos_;
            const size_t digits = pos_;
            while (pos_ < text_.size() && (std::isdigit((unsigned char)text_[pos_]) ||
                                           (hex && std::isxdigit((unsigned char)text_[pos_]))))
                ++pos_;
            if (pos_ == digits || pos_ >= text_.size() || text_[pos_] != ';') {
                pos_ = start;
                fail("a bad character reference");
                return;
            }
        } else {
            const size_t before = pos_;
            name();
            if (failed_ || pos_ == before || pos_ >= text_.size() || text_[pos_] != ';') {
                failed_ = false;
                pos_ = start;
                fail("a bad entity reference (\"&\" must be written \"&amp;\")");
                return;
            }
        }
        ++pos_;
    }
    // The attributes and the end of a start tag; false for an empty element ("/>").
    bool attributes() {
        for (;;) {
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
            pos_ = at;
            fail("the root element is \"" + std::string(rootName) + "\", not \"" +
                 std::string(root_) + "\"");
            return;
        }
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
                stack_.pop_back();
            } else if (startsWith("<!--")) {
                comment();
            } else if (startsWith("<![CDATA[")) {
                skipPast("]]>", "an unfinished CDATA section");
            } else if (startsWith("<?")) {
                skipPast("?>", "an unfinished processing instruction");
            } else {
                ++pos_;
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
    size_t pos_ = 0;
    bool failed_ = false;
    XmlProblem problem_;
    std::vector<std::string_view> stack_;
};

}  // namespace

std::optional<XmlProblem> checkXml(std::string_view text, std::string_view root, int maxDepth) {
    return Checker(text, root, maxDepth).run();
}

}  // namespace filterhost
