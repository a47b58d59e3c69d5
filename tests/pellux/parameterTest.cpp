/*
 * Tests the Parameter wrappers around a ProbeEffect's parameter records, and the valueText helpers
 * that turn values into saved text and back. The central table drives each parameter type with
 * many inputs. For each, it checks the stored value, the change report, the saved element text,
 * and that loading the element into a fresh effect gives the same text. Other tests cover defaults
 * and change marks, the readers of the typed subclasses, drawing and input on the viewer overlay,
 * rounding of integer ranges, variation of values, and the limits on parsing points and compressed
 * blocks.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QDomDocument>
#include <QtEndian>
#include <cmath>
#include <limits>

#include "effectkit/overlay.h"
#include "pellux/customParameter.h"
#include "pellux/imageParameter.h"
#include "pellux/listParameter.h"
#include "pellux/rangeParameter.h"
#include "pellux/valueText.h"
#include "tests/pellux/probeEffect.h"

namespace {

// The size is cast to qsizetype to match the QByteArray constructor.
QByteArray bytes(std::initializer_list<char> b) {
    return QByteArray(b.begin(), qsizetype(b.size()));
}

// The element a parameter saves itself into.
QDomElement saved(const Parameter& p, QDomDocument& doc) {
    // save writes the id attribute and the value text into the fresh element.
    QDomElement e = doc.createElement("parameter");
    p.save(e);
    return e;
}

// key is the short id looked up on ProbeEffect, and changes is both the expected result of
// setValue and the expected change mark.
struct Case {
    const char* key;
    QVariant input;
    bool changes;
    QVariant expected;  // value() afterwards
    const char* text;   // saved text afterwards; null: not checked
};

// One row per (type, input): what is stored, whether a change is reported, the saved text, and
// that the text reads back to the same value in a fresh effect.
TEST(Parameter, TypeByInputTable) {
    // Turned into text by blockText, this is fed to the custom parameter to show that such text is
    // decoded back into bytes.
    const QByteArray block99 = bytes({9, 9});
    // Gain clamps to its range: 150 is stored as 100 and counts as a change, while -5 clamps to 0,
    // the current value, so nothing changes. Margin rounds, so 2.5 becomes 3 and 49.6 becomes 50.
    // The toggle takes true in any letter case, "1" or 1; any other text leaves it false. The list
    // takes the exact item name or an index within range, but not the double 1.0. A point parses
    // with or without parentheses and spaces.
    const Case cases[] = {
        // range 0..100, default 0
        {"gain", 42.5, true, 42.5, "42.5"},
        {"gain", QString("12.25"), true, 12.25, "12.25"},
        {"gain", QString(" 7 "), true, 7.0, "7"},
        {"gain", 150, true, 100.0, "100"},
        {"gain", -5, false, 0.0, "0"},
        {"gain", QString("abc"), false, 0.0, "0"},
        {"gain", QString("nan"), false, 0.0, "0"},
        {"gain", std::numeric_limits<double>::infinity(), false, 0.0, "0"},
        {"gain", QPointF(1, 1), false, 0.0, "0"},
        {"gain", QVariant(), false, 0.0, "0"},
        {"gain", 0.1 + 0.2, true, 0.1 + 0.2, "0.3"},
        // integer range 0..50, default 0
        {"margin", 2.5, true, 3, "3"},
        {"margin", 7.4, true, 7, "7"},
        {"margin", QString("49.6"), true, 50, "50"},
        {"margin", 60, true, 50, "50"},
        // toggle, default false
        {"stop", true, true, true, "true"},
        {"stop", QString("true"), true, true, "true"},
        {"stop", QString("TRUE"), true, true, "true"},
        {"stop", QString("1"), true, true, "true"},
        {"stop", 1, true, true, "true"},
        {"stop", QString("false"), false, false, "false"},
        {"stop", QString("yes"), false, false, "false"},
        {"stop", QColor(Qt::red), false, false, "false"},
        // list "Output", "Original", default "Output"
        {"view", QString("Original"), true, QString("Original"), "Original"},
        {"view", 1, true, QString("Original"), "Original"},
        {"view", QString("original"), false, QString("Output"), "Output"},
        {"view", 2, false, QString("Output"), "Output"},
        {"view", -1, false, QString("Output"), "Output"},
        {"view", 1.0, false, QString("Output"), "Output"},
        {"view", QString("Output"), false, QString("Output"), "Output"},
        // colour, default (0.25, 0.5, 0.75)
        {"tint", QColor("#ff8000"), true, QColor("#ff8000"), "#ff8000"},
        {"tint", QString("#00ff00"), true, QColor("#00ff00"), "#00ff00"},
        {"tint", QString("not a colour"), false, QColor::fromRgbF(0.25f, 0.5f, 0.75f), nullptr},
        {"tint", 3, false, QColor::fromRgbF(0.25f, 0.5f, 0.75f), nullptr},
        // point, default (0.125, -0.25)
        {"center", QPointF(0.25, -0.125), true, QPointF(0.25, -0.125), "(0.25,-0.125)"},
        {"center", QString("(0.5,0.5)"), true, QPointF(0.5, 0.5), "(0.5,0.5)"},
        {"center", QString("0.25,0.5"), true, QPointF(0.25, 0.5), "(0.25,0.5)"},
        {"center", QString(" ( -0.1 , 0.2 ) "), true, QPointF(-0.1, 0.2), "(-0.1,0.2)"},
        {"center", QString("(1,2,3)"), false, QPointF(0.125, -0.25), "(0.125,-0.25)"},
        {"center", QString("(abc,1)"), false, QPointF(0.125, -0.25), "(0.125,-0.25)"},
        {"center", QString("(nan,1)"), false, QPointF(0.125, -0.25), "(0.125,-0.25)"},
        {"center", QString(""), false, QPointF(0.125, -0.25), "(0.125,-0.25)"},
        {"center", 1.5, false, QPointF(0.125, -0.25), "(0.125,-0.25)"},
        // image file, default "default.png": setting a path always counts as a change
        {"texture", QString("a/b.png"), true, QString("a/b.png"), "a/b.png"},
        {"texture", QString("default.png"), true, QString("default.png"), "default.png"},
        {"texture", QString(""), true, QString(), ""},
        {"texture", 5, false, QString("default.png"), "default.png"},
        // group, default open
        {"more", false, true, false, "false"},
        {"more", QString("true"), false, true, "true"},
        // custom, bytes {1, 2, 3}
        {"curve", bytes({4, 5}), true, bytes({4, 5}), nullptr},
        {"curve", bytes({1, 2, 3}), false, bytes({1, 2, 3}), nullptr},
        {"curve", valueText::blockText(block99), true, block99, nullptr},
        // anything else is reported as a change but leaves the value alone
        {"curve", 7, true, bytes({1, 2, 3}), nullptr},
        {"curve", QString("!!not base64!!"), true, bytes({1, 2, 3}), nullptr},
    };
    for (const Case& c : cases) {
        // The trace names the key and the input's text and type, so a failing row can be found.
        SCOPED_TRACE(std::string(c.key) + " <- " + c.input.toString().toStdString() + " (" +
                     (c.input.isValid() ? c.input.typeName() : "invalid") + ")");
        // Each row gets its own effect, so values from earlier rows do not leak in.
        ProbeEffect fx;
        Parameter* p = fx[c.key];
        ASSERT_NE(p, nullptr);
        // Marks are cleared first so that isChanged reflects only this setValue.
        p->clearChanged();
        EXPECT_EQ(p->setValue(c.input), c.changes);
        EXPECT_TRUE(valueText::same(p->value(), c.expected)) << p->value().toString().toStdString();
        // For custom and group parameters the change mark is not compared with setValue's result.
        // The custom rows that report a change without altering anything show why.
        if (p->type() != fx::ParamCustom && p->type() != fx::ParamGroup) {
            EXPECT_EQ(p->isChanged(), c.changes);
        }

        QDomDocument doc;
        const QDomElement e = saved(*p, doc);
        EXPECT_EQ(e.attribute("id"), p->id());
        // Rows with null text, such as rejected colours and custom blocks, skip the text check.
        if (c.text) {
            EXPECT_EQ(e.text().toStdString(), c.text);
        }

        ProbeEffect other;
        Parameter* q = other[c.key];
        // The saved element is loaded into a second effect and the two values are compared through
        // their text.
        q->load(e);
        EXPECT_EQ(valueText::toText(q->value()), valueText::toText(p->value()));
        // Doubles come back to their 15 significant digits and colours to 8 bits per channel;
        // everything else exactly.
        if (p->type() != fx::ParamRange && p->type() != fx::ParamColor) {
            EXPECT_TRUE(valueText::same(q->value(), p->value()));
        }
    }
}

TEST(Parameter, DefaultsAndMarks) {
    ProbeEffect fx;
    EXPECT_TRUE(valueText::same(fx["gain"]->defaultValue(), 0.0));
    EXPECT_TRUE(valueText::same(fx["margin"]->defaultValue(), 0));
    EXPECT_TRUE(valueText::same(fx["view"]->defaultValue(), QString("Output")));
    EXPECT_TRUE(valueText::same(fx["texture"]->defaultValue(), QString("default.png")));
    EXPECT_TRUE(valueText::same(fx["curve"]->defaultValue(), bytes({1, 2, 3})));
    EXPECT_FALSE(fx["more"]->defaultValue().isValid());
    EXPECT_FALSE(fx["more"]->isDefault());  // a group is never at its (invalid) default
    // The parameter at index 0 has no valid value but still counts as being at its default.
    EXPECT_FALSE(fx->parameter(0)->value().isValid());
    EXPECT_TRUE(fx->parameter(0)->isDefault());

    // Wrapping a record counts it as unchanged; a change sets both marks, clearChanged clears
    // them and the module's own mark.
    fx::ParamRecord* r = fx["gain"]->record();
    // Wrapping the record leaves all three change flags clear.
    EXPECT_EQ(r->flags & (fx::ParamChanged | fx::ParamChanged2 | fx::ParamChangedByEffect), 0u);
    fx["gain"]->setValue(10);
    EXPECT_EQ(r->flags & (fx::ParamChanged | fx::ParamChanged2),
              fx::ParamChanged | fx::ParamChanged2);
    r->setChangedByEffect(true);
    EXPECT_TRUE(fx["gain"]->isChangedByEffect());
    fx["gain"]->clearChanged();
    EXPECT_EQ(r->flags & (fx::ParamChanged | fx::ParamChanged2 | fx::ParamChangedByEffect), 0u);
    // reset returns true only when it moves the value; the second call finds gain already at
    // default.
    EXPECT_TRUE(fx["gain"]->reset());
    EXPECT_TRUE(fx["gain"]->isDefault());
    EXPECT_FALSE(fx["gain"]->reset());

    EXPECT_TRUE(fx["center"]->isHidden());  // points are edited on the viewer only
    EXPECT_FALSE(fx["gain"]->isHidden());
    // The hidden mark can be set on the record directly, after the wrapper was built.
    fx["gain"]->record()->addFlags(fx::ParamHidden);
    EXPECT_TRUE(fx["gain"]->isHidden());
    EXPECT_TRUE(fx["gain"]->notifiesChange());
    EXPECT_FALSE(fx["echo"]->notifiesChange());
    EXPECT_EQ(fx["gain"]->label(), "Gain");
    EXPECT_EQ(fx["gain"]->type(), fx::ParamRange);
}

TEST(Parameter, TypedReaders) {
    ProbeEffect fx;
    auto* margin = dynamic_cast<RangeParameter*>(fx["margin"]);
    auto* gain = dynamic_cast<RangeParameter*>(fx["gain"]);
    ASSERT_TRUE(margin && gain);
    // The integer range reports no decimals and gain reports one.
    EXPECT_EQ(margin->decimals(), 0);
    EXPECT_EQ(gain->decimals(), 1);
    gain->record()->addFlags(0x100 | 0x8000 | 0x4);
    // Only some bits count as style flags: 0x100 and 0x8000 come through, 0x4 does not.
    EXPECT_EQ(gain->styleFlags(), 0x8100u);
    gain->setValue(33.3);
    EXPECT_EQ(gain->rangeValue(), 33.3);
    EXPECT_EQ(gain->minimum(), 0);
    EXPECT_EQ(gain->maximum(), 100);

    auto* view = dynamic_cast<ListParameter*>(fx["view"]);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->count(), 2);
    EXPECT_EQ(view->itemName(1), "Original");
    // Indexes past the end or below zero give an empty name rather than failing.
    EXPECT_EQ(view->itemName(2), "");
    EXPECT_EQ(view->itemName(-1), "");
    view->setValue("Original");
    EXPECT_EQ(view->currentIndex(), 1);

    auto* texture = dynamic_cast<ImageParameter*>(fx["texture"]);
    ASSERT_TRUE(texture);
    EXPECT_TRUE(texture->extraText1().isNull());
    EXPECT_TRUE(texture->extraText2().isNull());
    texture->setValue(QString());
    EXPECT_TRUE(texture->value().toString().isEmpty());
    // An empty path leaves the record's path as null instead of an empty string.
    EXPECT_EQ(texture->record()->v.imageFile.path, nullptr);
}

// Records only what is drawn on it.
class RecordingOverlay : public fx::Overlay {
public:
    void update() override {}
    void setColor(uint8_t, uint8_t, uint8_t) override {}
    void drawLine(const fx::Point&, const fx::Point&) override {}
    void drawRect(const fx::Rect&) override {}
    // Only the x of each handle and the selection of the last one are kept.
    void drawHandle(const fx::Point& p, bool selected) override {
        handles.push_back(p.x);
        lastSelected = selected;
    }
    // Coordinate conversions return zeros, and hit tests never hit.
    fx::Point toWidget(double, double) override { return {}; }
    void fromWidget(const fx::Point&, double& x, double& y) override { x = y = 0; }
    bool hitHandle(const fx::Point&, const fx::Point&) override { return false; }
    bool hitLine(const fx::Point&, const fx::Point&, const fx::Point&, float&) override {
        return false;
    }
    std::vector<int> handles;
    bool lastSelected = false;
};

TEST(Parameter, CustomValuesDrawAndTakeInputOnTheViewer) {
    ProbeEffect fx;
    auto* curve = dynamic_cast<CustomParameter*>(fx["curve"]);
    ASSERT_NE(curve, nullptr);
    RecordingOverlay overlay;
    curve->paintOverlay(&overlay);
    // The default curve draws a single handle, at x 3, and it is selected.
    EXPECT_EQ(overlay.handles, std::vector<int>{3});
    EXPECT_TRUE(overlay.lastSelected);
    fx::OverlayEvent move;
    move.kind = fx::OverlayEvent::Move;
    // A move is not taken; a press is taken, and its x of 9 is appended to the bytes.
    EXPECT_FALSE(curve->overlayEvent(move, &overlay));
    fx::OverlayEvent press;
    press.x = 9;
    EXPECT_TRUE(curve->overlayEvent(press, &overlay));
    EXPECT_EQ(curve->value(), QVariant(bytes({1, 2, 3, 9})));
    EXPECT_FALSE(curve->isDefault());
}

TEST(Parameter, WouldChangeComparesWhatTheRecordStores) {
    ProbeEffect fx;
    Parameter* margin = fx["margin"];
    // Writing the record directly skips the wrapper's rounding, so the record holds 2.2 while
    // value() reports 2.
    margin->record()->v.range.value = 2.2;  // an integer range keeps its double
    EXPECT_EQ(margin->value(), QVariant(2));
    // wouldChange compares with the stored 2.2: both 2.4 and 2 differ from it, 2.2 does not, and
    // "x" cannot be read at all.
    EXPECT_TRUE(margin->wouldChange(2.4));
    EXPECT_TRUE(margin->wouldChange(2));
    EXPECT_FALSE(margin->wouldChange(2.2));
    EXPECT_FALSE(margin->wouldChange("x"));
    EXPECT_FALSE(fx["view"]->wouldChange("Output"));
    EXPECT_TRUE(fx["view"]->wouldChange(1));
    // Unlike setValue, which always counts a path as a change, wouldChange reports none for the
    // same path. In the same way, the custom parameter reports none for 7.
    EXPECT_FALSE(fx["texture"]->wouldChange("default.png"));
    EXPECT_FALSE(fx["curve"]->wouldChange(bytes({1, 2, 3})));
    EXPECT_FALSE(fx["curve"]->wouldChange(7));
}

TEST(Parameter, IntegerRangesRoundHalfAwayFromZero) {
    fx::ParamRecord record;
    record.initRange("n", "N", -10, 10, -3, 0);
    record.addFlags(fx::ParamInteger);
    RangeParameter p("E.n", &record);
    EXPECT_EQ(p.value(), QVariant(-3));
    EXPECT_EQ(p.defaultValue(), QVariant(-3));
    const struct {
        double stored;
        int reported;
    } cases[] = {{2.5, 3}, {-2.5, -3}, {-2.7, -3}, {-2.2, -2}, {0.49, 0}, {-0.49, 0}, {10, 10}};
    for (const auto& c : cases) {
        record.v.range.value = c.stored;
        EXPECT_EQ(p.value(), QVariant(c.reported)) << c.stored;
    }
    // The stored double stays unrounded.
    p.setValue(4.4);
    EXPECT_EQ(record.v.range.value, 4.4);
}

TEST(Parameter, Variation) {
    ProbeEffect fx;
    Parameter* gain = fx["gain"];
    gain->setValue(90);
    // A spread of 0.4 over the range 0..100 is 40, so the span is 90 - 20 = 70 up to 110 clamped
    // to 100. t moves linearly across it, so 0.5 gives 85.
    EXPECT_EQ(gain->variedValue(1, 0.4), QVariant(100.0));
    EXPECT_EQ(gain->variedValue(0, 0.4), QVariant(70.0));
    EXPECT_EQ(gain->variedValue(0.5, 0.4), QVariant(85.0));
    EXPECT_EQ(gain->variationSteps(), -1);

    Parameter* margin = fx["margin"];
    // 0.05 of the range 0..50 is 2.5, so t 0 gives 10 - 1.25 = 8.75.
    margin->setValue(10);
    EXPECT_EQ(margin->variedValue(0, 0.05), QVariant(9));  // 8.75 rounds to 9

    // A toggle has two steps: t 0 gives false, and already t 0.1 gives true.
    EXPECT_EQ(fx["stop"]->variationSteps(), 2);
    EXPECT_EQ(fx["stop"]->variedValue(0.1, 1), QVariant(true));
    EXPECT_EQ(fx["stop"]->variedValue(0, 1), QVariant(false));
    // A list has no variation steps, so its value comes back unchanged.
    EXPECT_EQ(fx["view"]->variationSteps(), 0);
    EXPECT_EQ(fx["view"]->variedValue(1, 1), fx["view"]->value());

    Parameter* tint = fx["tint"];
    EXPECT_EQ(tint->variationSteps(), -1);
    // Colours are held with 8 bits per channel: hue and saturation as near as that grid allows.
    tint->setValue(QColor::fromHsvF(0.05f, 0.8f, 0.6f));
    // The hue varies by half the spread on each side: 0.05 - 0.1 wraps round to 0.95, and 0.05 +
    // 0.1 gives 0.15.
    const QColor low = tint->variedValue(0, 0.2).value<QColor>();
    EXPECT_NEAR(low.hsvHueF(), 0.95, 5e-3);
    EXPECT_NEAR(low.hsvSaturationF(), 0.8, 5e-3);
    EXPECT_NEAR(tint->variedValue(1, 0.2).value<QColor>().hsvHueF(), 0.15, 5e-3);
    // A spread above a whole turn still gives a valid hue.
    EXPECT_TRUE(tint->variedValue(1, 3).value<QColor>().isValid());
    tint->setValue(QColor(128, 128, 128));  // achromatic: returned unchanged
    EXPECT_EQ(tint->variedValue(1, 0.5).value<QColor>(), QColor(128, 128, 128));
}

TEST(ValueText, Points) {
    QPointF p(9, 9);
    // Parentheses are optional and an exponent is allowed, as 1e-3 shows.
    EXPECT_TRUE(valueText::parsePoint("(0.25,-0.125)", p));
    EXPECT_EQ(p, QPointF(0.25, -0.125));
    EXPECT_TRUE(valueText::parsePoint("0.5,1e-3", p));
    EXPECT_EQ(p, QPointF(0.5, 0.001));
    for (const char* bad :
         {"", "()", "(1)", "(1,2", "1,2)", "(1;2)", "(1,2,3)", "(x,1)", "(1,)", "(inf,0)"}) {
        QPointF q(7, 7);
        EXPECT_FALSE(valueText::parsePoint(bad, q)) << bad;
        EXPECT_EQ(q, QPointF(7, 7)) << bad;
    }
    EXPECT_EQ(valueText::pointText(QPointF(0.25, -0.125)), "(0.25,-0.125)");
    // Every point reads back as itself: a dragged handle's recorded text replays exactly.
    for (const QPointF& exact : {QPointF(1.0 / 3, -2), QPointF(-0.2093023255813953, 1e-17),
                                 QPointF(123456.789012345, -0.5)}) {
        QPointF back;
        ASSERT_TRUE(valueText::parsePoint(valueText::pointText(exact), back));
        EXPECT_EQ(back, exact) << valueText::pointText(exact).toStdString();
    }
}

// A block is a 4-byte big-endian length header followed by the stream, base64-encoded as Latin-1
// text. Here the header can be set to any value.
QString rawBlock(quint32 header, const QByteArray& stream) {
    QByteArray block(4, '\0');
    qToBigEndian(header, block.data());
    return QString::fromLatin1((block + stream).toBase64());
}

TEST(ValueText, BlocksAreCappedAndCheckedBeforeTheyAreTrusted) {
    QByteArray out("unchanged");
    const QByteArray payload(1000, 'z');
    // A block written by blockText parses back to the same 1000 bytes.
    ASSERT_TRUE(valueText::parseBlock(valueText::blockText(payload), out));
    EXPECT_EQ(out, payload);
    // Empty text is accepted and yields an empty array.
    EXPECT_TRUE(valueText::parseBlock("", out));
    EXPECT_TRUE(out.isEmpty());

    // The zlib stream of the payload with its true length, for forging headers.
    const QByteArray stream = qCompress(payload, 9).mid(4);
    out = "unchanged";
    EXPECT_FALSE(valueText::parseBlock(rawBlock(0x7fffffff, stream), out));  // no 2 GB block
    // One byte over kMaxBlockBytes is already rejected.
    EXPECT_FALSE(valueText::parseBlock(rawBlock(valueText::kMaxBlockBytes + 1, stream), out));
    EXPECT_FALSE(valueText::parseBlock(rawBlock(2000, stream), out));  // expands to less
    EXPECT_FALSE(valueText::parseBlock(rawBlock(1000, "garbage"), out));
    EXPECT_FALSE(valueText::parseBlock("AAA", out));  // shorter than the header
    EXPECT_FALSE(valueText::parseBlock("not*base64", out));
    // None of the rejected blocks altered out.
    EXPECT_EQ(out, "unchanged");
    // Only when the header matches the stream's real length is the payload accepted.
    EXPECT_TRUE(valueText::parseBlock(rawBlock(1000, stream), out));
    EXPECT_EQ(out, payload);
}

TEST(ValueText, TextsAndTypedEquality) {
    EXPECT_EQ(valueText::toText(0.1), "0.1");
    // Doubles are written with 15 significant digits and without trailing zeros, so 1/3 shows 15
    // threes and 75.0 shows 75.
    EXPECT_EQ(valueText::toText(1.0 / 3), "0.333333333333333");
    EXPECT_EQ(valueText::toText(75.0), "75");
    EXPECT_EQ(valueText::toText(80.0000011920929), "80.0000011920929");
    EXPECT_EQ(valueText::toText(true), "true");
    EXPECT_EQ(valueText::toText(QColor(255, 128, 0)), "#ff8000");
    EXPECT_EQ(valueText::toText(QPointF(0.25, -0.125)), "(0.25,-0.125)");
    EXPECT_EQ(valueText::toText(QString("x y")), "x y");
    EXPECT_EQ(valueText::toText(3), "3");

    EXPECT_TRUE(valueText::same(QVariant(), QVariant()));
    EXPECT_FALSE(valueText::same(QVariant(), QVariant(0)));
    // Equality also compares types, so the int 1 and the double 1.0 are different values.
    EXPECT_FALSE(valueText::same(QVariant(1), QVariant(1.0)));
    EXPECT_FALSE(valueText::same(QVariant(QString("1")), QVariant(1)));
    // Points compare exactly, not with the fuzzy comparison of QPointF.
    EXPECT_FALSE(valueText::same(QPointF(0.1, 0.2), QPointF(0.1 + 1e-13, 0.2)));
    EXPECT_TRUE(valueText::same(QPointF(0.1, 0.2), QPointF(0.1, 0.2)));
}

}  // namespace
