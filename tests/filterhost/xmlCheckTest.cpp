// The check of recorded text that filterhost hands over as preset XML.

#include <gtest/gtest.h>

#include "filterhost/xmlCheck.h"

namespace fh = filterhost;

namespace {

// Joins n copies of s; an n of zero or less gives an empty string.
std::string repeated(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Each case names the line and column, counted from 1, where checkXml reports the first problem,
// and a piece of its message; a line of 0 means the text must pass.
TEST(XmlCheck, FindsWhereTheTextStopsBeingPresetXml) {
    const std::string good =
        "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!DOCTYPE preset>\n<!-- a -- comment -->\n"
        "<preset version='2'>\n <layer name=\"A &amp; B\" x=\"&#38;&#x26;\">\n"
        "  <effect id=\"Blur\"><parameter id=\"Blur.x\">4</parameter></effect>\n"
        "  <![CDATA[ <not> & markup ]]><empty/>\n </layer>\n</preset>\n";
    struct Case {
        const char* what;
        std::string text;
        int64_t line;  // 0: no problem
        int64_t column;
        const char* says;
    };
    const Case cases[] = {
        {"well formed", good, 0, 0, ""},
        {"empty", "", 1, 1, "no root element"},
        {"cut short", good.substr(0, good.find("</effect>")), 6, 57, "ends inside"},
        {"one stray byte", "<preset>\n <layer>\n  <<effect/>\n </layer>\n</preset>", 3, 4,
         "a name was expected"},
        {"mismatched end tag", "<preset>\n <layer></effect>\n</preset>", 2, 11, "does not match"},
        {"another root", "<filters/>", 1, 2, "not \"preset\""},
        {"unquoted attribute", "<preset a=1/>", 1, 11, "quoted"},
        {"bare ampersand", "<preset>a & b</preset>", 1, 11, "entity reference"},
        {"text before the root", "junk<preset/>", 1, 1, "before the root"},
        {"text after the root", "<preset/>\njunk", 2, 1, "after the root"},
        {"second root", "<preset/><preset/>", 1, 10, "second root"},
        {"unfinished comment", "<preset><!-- x</preset>", 1, 24, "unfinished comment"},
        {"nested too deeply", "<preset>" + repeated("<a>", 64), 1, 199, "too deeply"},
        // XML 1.0 holds no control character but tab, line feed and carriage return, wherever it
        // stands, nor a reference to one; the plug-in's reader refuses them all.
        {"tab, line ends and delete", "<preset a='\t\x7f&#9;&#x7F;'>\t\r\n\x7f&#13;</preset>", 0, 0,
         ""},
        {"a control character in text", "<preset>\n <layer>\x01\x02</layer>\n</preset>", 2, 9,
         "a control character (0x01) that XML does not allow"},
        {"in an attribute value", "<preset a=\"x\x1fy\"/>", 1, 13, "a control character (0x1F)"},
        {"in a comment", "<preset><!-- \x02 --></preset>", 1, 14, "a control character (0x02)"},
        {"in a CDATA section", "<preset><![CDATA[\x0b]]></preset>", 1, 18,
         "a control character (0x0B)"},
        {"before the root", "\x01\x02 binary", 1, 1, "a control character (0x01)"},
        {"a nul byte", std::string("<preset>\0</preset>", 18), 1, 9, "a control character (0x00)"},
        {"a reference to one", "<preset a=\"&#1;\"/>", 1, 12,
         "a reference to a control character (0x01)"},
        {"a reference to a non-character", "<preset>&#xFFFE;</preset>", 1, 9,
         "a reference to a character that XML does not allow"},
        {"markup broken before it", "<preset><a></b>\x01</preset>", 1, 14, "does not match"},
    };
    for (const Case& c : cases) {
        // All cases share one test, so the case's name is added to every failure below.
        SCOPED_TRACE(c.what);
        const std::optional<fh::XmlProblem> problem = fh::checkXml(c.text, "preset");
        if (c.line == 0) {
            // The message is streamed only when the expectation fails, that is when a problem was
            // found, so the dereference is reached only then.
            EXPECT_FALSE(problem) << problem->what;
            continue;
        }
        // ASSERT returns from the whole test, so a missing problem also ends the remaining cases;
        // the lines below dereference problem.
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->line, c.line);
        EXPECT_EQ(problem->column, c.column);
        // The expected text need only appear somewhere within the message.
        EXPECT_NE(problem->what.find(c.says), std::string::npos) << problem->what;
    }
}

// Every prefix of a document is checked without reading past its end (the sanitizers watch).
TEST(XmlCheck, EveryPrefixOfADocumentIsRefusedSafely) {
    const std::string text =
        "<preset a=\"1\"><layer><!-- c --><x y='&lt;'>&#65;</x><![CDATA[z]]></layer></preset>";
    // Every strict prefix, the empty one included, must be refused, while the whole text, checked
    // after the loop, must pass.
    for (size_t n = 0; n < text.size(); ++n) {
        const std::string cut(text.data(), n);  // its own block, so that a read past it shows
        EXPECT_TRUE(fh::checkXml(cut, "preset")) << n;
    }
    EXPECT_FALSE(fh::checkXml(text, "preset"));
}

}  // namespace
