// The range editor: scaled positions, truncation, the text field in one locale and as wide as
// the range needs, typed text read whole (taken inside the range, refused, or abandoned with
// Escape), a typed value as one gesture, a drag cut short; the colour ramps and the handle's
// highlight that the dark style draws for sliders.

#include <QPainter>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QTest>
#include <cmath>
#include <limits>

#include "tests/ui/uiTest.h"
#include "ui/customSlider.h"
#include "ui/pelluxStyle.h"
#include "ui/slider.h"
#include "ui/sliderLineEdit.h"

namespace vtest {
namespace {

class SliderTest : public UiTest {
protected:
    // Types the text into the field and presses Return (or the key given), as a user does.
    static void type(Slider& slider, const QString& text, Qt::Key end = Qt::Key_Return) {
        SliderLineEdit* edit = slider.lineEdit();
        edit->setFocus();
        edit->selectAll();
        typeKeys(edit, text);
        QTest::keyClick(edit, end);
    }
};

// One reading serves every field: the whole text, a sign of any kind, thousands separators
// where they group thousands, an exponent; anything else is no number.
TEST_F(SliderTest, ATypedTextIsReadWhole) {
    const QLocale c = QLocale::c();
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    const struct {
        QLocale locale;
        const char* typed;  // UTF-8
        bool number;
        double value;
    } cases[] = {
        {c, "42", true, 42},
        {c, " 42 ", true, 42},
        {c, "+42", true, 42},
        {c, "-42", true, -42},
        {c, "\u22123000", true, -3000},  // the typographic minus sign
        {english, "\u22120.5", true, -0.5},
        {c, "1e3", true, 1000},
        {c, "1E+3", true, 1000},
        {c, "2.5e-2", true, 0.025},
        {c, "5e\u22121", true, 0.5},
        {c, "-1e2", true, -100},
        {english, "12,345.6", true, 12345.6},
        {german, "12,345.6", true, 12345.6},
        {german, "12.345,6", true, 12345.6},
        {english, "1.234.567,5", true, 1234567.5},
        {german, "5.500", true, 5500},
        {english, "5,500", true, 5500},
        {english, "7,5", true, 7.5},
        {german, "7.5", true, 7.5},
        {c, ".5", true, 0.5},
        {c, "\u0664\u0662", true, 42},  // digits of another script
        {c, "1e400", true, kInfinity},
        {c, "-1e400", true, -kInfinity},
        {c, "1e-400", true, 0},
        {c, "", false, 0},
        {c, "-", false, 0},
        {c, "\u2212", false, 0},
        {c, ".", false, 0},
        {c, "4x2", false, 0},
        {c, "abc", false, 0},
        {c, "--3", false, 0},
        {c, "3-", false, 0},
        {c, "e3", false, 0},
        {c, "1e", false, 0},
        {c, "1e-", false, 0},
        {c, "1e3.5", false, 0},
        {german, "1.2.3", false, 0},
        {english, "1,2.5", false, 0},
        {english, "12.345.6", false, 0},
        {german, "12,3,4", false, 0},
    };
    for (const auto& row : cases) {
        const QString typed = QString::fromUtf8(row.typed);
        SCOPED_TRACE(typed.toStdString() + " in " + row.locale.name().toStdString());
        double v = -7;
        EXPECT_EQ(Slider::readTyped(typed, row.locale, v), row.number);
        if (!row.number) continue;
        if (std::isinf(row.value))
            EXPECT_EQ(v, row.value);
        else
            EXPECT_DOUBLE_EQ(v, row.value);
    }
}

TEST_F(SliderTest, TypedValuesBecomeTruncatedPositions) {
    const struct {
        int decimals;
        float minimum, maximum;
        const char* typed;
        int position;
        const char* shown;
    } cases[] = {
        {1, 0, 100, "12.34", 123, "12.3"},
        {0, 0, 100, "7.9", 7, "7"},
        {2, -1, 1, "-0.25", -25, "-0.25"},
        {2, -1, 1, "-0.257", -25, "-0.25"},
        // Beyond the range: the slider holds its end and the field shows it.
        {0, 0, 50, "49", 49, "49"},
    };
    for (const auto& c : cases) {
        Slider slider;
        slider.setLocale(QLocale::c());
        slider.setDecimals(c.decimals);
        slider.setRange(c.minimum, c.maximum);
        slider.show();
        type(slider, QString::fromLatin1(c.typed));
        EXPECT_EQ(slider.slider()->value(), c.position) << c.typed;
        EXPECT_EQ(slider.lineEdit()->text(), QString::fromLatin1(c.shown)) << c.typed;
    }
}

// A typed value is read whole when the edit ends: taken, held inside the range, and the field
// shows what was taken; a text that is no number is refused, marked, and the field shows the
// value again; Escape drops the text, and the focus leaving afterwards takes nothing. Either
// decimal key is the decimal point in every locale, a thousands separator is never one, and a
// sign the range has no room for is clamped, never dropped.
TEST_F(SliderTest, ATypedValueIsTakenInsideTheRangeOrRefused) {
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    enum Outcome { kTaken, kRefused, kUnchanged };
    const struct {
        QLocale locale;
        int decimals;
        float minimum, maximum;
        const char* typed;  // UTF-8
        int position;
        const char* shown;
        Outcome outcome;
        Qt::Key end = Qt::Key_Return;
    } cases[] = {
        {QLocale::c(), 0, 0, 300, "500", 300, "300", kTaken},
        {QLocale::c(), 1, -100, 100, "-500", -1000, "-100.0", kTaken},
        {QLocale::c(), 1, 10, 100, "5", 100, "10.0", kTaken},
        {german, 1, 0, 100, "7.5", 75, "7,5", kTaken},
        {german, 1, 0, 100, "7,5", 75, "7,5", kTaken},
        {german, 2, -1, 1, "-0.25", -25, "-0,25", kTaken},
        {english, 1, 0, 100, "7,5", 75, "7.5", kTaken},
        {german, 0, 1300, 14000, "5.500", 5500, "5500", kTaken},
        {english, 0, 1300, 14000, "5,500", 5500, "5500", kTaken},
        {german, 1, 0, 100, "0.5", 5, "0,5", kTaken},
        {QLocale::c(), 0, 0, 300, "-1", 0, "0", kTaken},
        {QLocale::c(), 1, 0, 100, "-0.5", 0, "0.0", kTaken},
        // The typed digits, not the nearest double scaled: 0.29 is 29 hundredths.
        {QLocale::c(), 2, 0, 1, "0.29", 29, "0.29", kTaken},
        // Longer than the range's ends: read whole, not cut to their length.
        {QLocale::c(), 0, 2, 12, "100", 12, "12", kTaken},
        {QLocale::c(), 1, 0, 300, "12,345.6", 3000, "300.0", kTaken},
        {german, 1, 0, 300, "12.345,6", 3000, "300,0", kTaken},
        {QLocale::c(), 0, 0, 300, "1e3", 300, "300", kTaken},
        {QLocale::c(), 1, 0, 300, "2.5e1", 250, "25.0", kTaken},
        // The typographic minus is a minus.
        {QLocale::c(), 0, -5000, 5000, "\u22123000", -3000, "-3000", kTaken},
        {QLocale::c(), 0, 0, 300, "\u22123000", 0, "0", kTaken},
        {german, 1, 0, 100, "1.2.3", 420, "42,0", kRefused},
        {english, 1, 0, 100, "4,5.5", 420, "42.0", kRefused},
        // Characters no number has: the whole text is refused, none is dropped.
        {QLocale::c(), 1, 0, 100, "4x2", 420, "42.0", kRefused},
        {QLocale::c(), 1, 0, 100, "abc", 420, "42.0", kRefused},
        {QLocale::c(), 1, 0, 100, "1e", 420, "42.0", kRefused},
        // The field emptied, or left with a sign alone ('\b' is Backspace).
        {QLocale::c(), 1, 0, 100, "\b", 420, "42.0", kRefused},
        {QLocale::c(), 1, -100, 100, "\b-", 420, "42.0", kRefused},
        // Escape drops the text; Return on the value as shown takes nothing.
        {QLocale::c(), 1, 0, 100, "55", 420, "42.0", kUnchanged, Qt::Key_Escape},
        {QLocale::c(), 1, 0, 100, "abc", 420, "42.0", kUnchanged, Qt::Key_Escape},
        {QLocale::c(), 1, 0, 100, "", 420, "42.0", kUnchanged},
    };
    for (const auto& c : cases) {
        const QString typed = QString::fromUtf8(c.typed);
        SCOPED_TRACE(typed.toStdString() + (c.end == Qt::Key_Escape ? " Escape" : " Return"));
        Slider slider;
        slider.setLocale(c.locale);
        slider.setDecimals(c.decimals);
        slider.setRange(c.minimum, c.maximum);
        slider.setValue(42.0f);
        slider.show();
        slider.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&slider));
        QSignalSpy changed(&slider, &Slider::valueChanged);
        type(slider, typed, c.end);
        // The focus leaves the field: what was taken stays, nothing else is taken.
        ASSERT_TRUE(slider.lineEdit()->hasFocus());
        slider.lineEdit()->clearFocus();
        EXPECT_EQ(slider.slider()->value(), c.position);
        EXPECT_EQ(slider.lineEdit()->text(), QString::fromUtf8(c.shown));
        EXPECT_EQ(slider.lineEdit()->isMarkedRefused(), c.outcome == kRefused);
        if (c.outcome == kTaken) {
            ASSERT_FALSE(changed.isEmpty());
            EXPECT_EQ(changed.last().at(0).toInt(), c.position);
        } else {
            EXPECT_TRUE(changed.isEmpty());
        }
    }
}

// A refused text is marked in another colour while the value kept shows, and only for a
// moment: the field goes back to its own colours by itself, or as soon as the user types again.
TEST_F(SliderTest, ARefusedTextIsMarkedForAMoment) {
    Slider slider;
    slider.setLocale(QLocale::c());
    slider.setRange(0, 100);
    slider.setValue(40.0f);
    slider.show();
    SliderLineEdit* edit = slider.lineEdit();
    const QColor plain = edit->palette().color(QPalette::Text);
    type(slider, "forty");
    EXPECT_EQ(edit->text(), "40");
    ASSERT_TRUE(edit->isMarkedRefused());
    EXPECT_GT(colorDistance(edit->palette().color(QPalette::Text), plain), 60);
    for (int i = 0; i < 300 && edit->isMarkedRefused(); ++i) QTest::qWait(10);
    EXPECT_FALSE(edit->isMarkedRefused());
    EXPECT_EQ(edit->palette().color(QPalette::Text), plain);
    type(slider, "x");
    ASSERT_TRUE(edit->isMarkedRefused());
    QTest::keyClick(edit, Qt::Key_5);
    EXPECT_FALSE(edit->isMarkedRefused());
    EXPECT_EQ(edit->palette().color(QPalette::Text), plain);
}

TEST_F(SliderTest, DecimalsScaleTheRangeAndPageStep) {
    Slider slider;
    slider.setDecimals(2);
    slider.setRange(0, 1);
    slider.setPageStep(0.1f);
    EXPECT_EQ(slider.slider()->minimum(), 0);
    EXPECT_EQ(slider.slider()->maximum(), 100);
    EXPECT_EQ(slider.slider()->pageStep(), 10);
    slider.setValue(37);
    EXPECT_FLOAT_EQ(slider.value(), 0.37f);
}

TEST_F(SliderTest, OneLocaleReadsChecksAndShowsTheNumber) {
    Slider slider;
    slider.setLocale(QLocale(QLocale::German, QLocale::Germany));
    slider.setDecimals(1);
    slider.setRange(0, 100);
    slider.show();
    type(slider, "12,5");
    EXPECT_EQ(slider.slider()->value(), 125);
    EXPECT_FLOAT_EQ(slider.value(), 12.5f);
    EXPECT_EQ(slider.lineEdit()->text(), "12,5");
}

TEST_F(SliderTest, TheFieldHoldsTheLongestValueOfTheRange) {
    Slider slider;
    slider.setLocale(QLocale::c());
    slider.setDecimals(1);
    slider.setRange(1000, 14000);
    slider.setValue(14000.0f);
    EXPECT_EQ(slider.lineEdit()->text(), "14000.0");
    const QFontMetrics metrics(slider.lineEdit()->font());
    EXPECT_GE(slider.lineEdit()->width(), metrics.horizontalAdvance("14000.0"));
    // What is typed is not held to the range's length until it is read.
    slider.show();
    slider.lineEdit()->setFocus();
    slider.lineEdit()->selectAll();
    QTest::keyClicks(slider.lineEdit(), "12,345.6e0");
    EXPECT_EQ(slider.lineEdit()->text(), "12,345.6e0");
    QTest::keyClick(slider.lineEdit(), Qt::Key_Return);
    EXPECT_EQ(slider.lineEdit()->text(), "12345.6");
    // Thousands are never grouped, whatever the locale.
    slider.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(slider.lineEdit()->text(), "12345.6");
}

TEST_F(SliderTest, ATypedValueIsOneGesture) {
    QStringList order;  // outlives the slider, whose field may still report as it goes
    Slider slider;
    slider.setLocale(QLocale::c());
    slider.setRange(0, 100);
    slider.show();
    QObject::connect(&slider, &Slider::sliderPressed, [&] { order << "press"; });
    QObject::connect(&slider, &Slider::valueChanged, [&](int p) { order << QString::number(p); });
    QObject::connect(&slider, &Slider::sliderReleased, [&] { order << "release"; });
    type(slider, "40");
    // The slider's own change reaches the signal first, then the announced one.
    EXPECT_EQ(order, QStringList({"press", "40", "40", "release"}));
}

TEST_F(SliderTest, ADragCutShortIsReleased) {
    auto* slider = new Slider;
    slider->setRange(0, 100);
    slider->resize(200, 24);
    slider->show();
    QSignalSpy pressed(slider, &Slider::sliderPressed);
    QSignalSpy released(slider, &Slider::sliderReleased);
    CustomSlider* bar = slider->slider();
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->value();
    option.orientation = Qt::Horizontal;
    const QRect handle =
        bar->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, bar);
    QTest::mousePress(bar, Qt::LeftButton, {}, handle.center());
    ASSERT_EQ(pressed.size(), 1);
    slider->hide();
    EXPECT_EQ(released.size(), 1);

    slider->show();
    QTest::mousePress(bar, Qt::LeftButton, {}, handle.center());
    ASSERT_EQ(pressed.size(), 2);
    delete slider;
    EXPECT_EQ(released.size(), 2);
}

TEST_F(SliderTest, BackgroundStyleRepaintsOnlyWhenItChanges) {
    CustomSlider slider(Qt::Horizontal);
    slider.resize(120, 20);
    slider.show();
    QCoreApplication::processEvents();
    int paints = 0;
    struct Counter : QObject {
        int* count;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++*count;
            return false;
        }
    } counter;
    counter.count = &paints;
    slider.installEventFilter(&counter);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&slider));
    QCoreApplication::processEvents();
    paints = 0;
    slider.setBackgroundStyle(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(paints, 0);
    slider.setBackgroundStyle(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(paints, 1);
    EXPECT_EQ(slider.property("backgroundStyle").toInt(), 1);
}

// The slider as the style paints it, without its handle.
QImage grooveOf(int background, bool enabled = true) {
    CustomSlider slider(Qt::Horizontal);
    slider.setBackgroundStyle(background);
    slider.setEnabled(enabled);
    slider.resize(200, 16);
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.orientation = Qt::Horizontal;
    option.subControls = QStyle::SC_SliderGroove;
    option.maximum = 100;
    QImage image(200, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    slider.style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, &slider);
    return image;
}

TEST_F(SliderTest, TheGrooveShowsTheRampItAsksFor) {
    const QImage plain = grooveOf(0);
    const QImage red = grooveOf(1);
    const QImage mirrored = grooveOf(1 | CustomSlider::kMirrored);
    const QImage rainbow = grooveOf(128);
    const int y = 8;
    // Black to red: the right end turns red, the left stays dark.
    EXPECT_GT(red.pixelColor(190, y).red(), plain.pixelColor(190, y).red() + 40);
    EXPECT_LT(red.pixelColor(10, y).red(), red.pixelColor(190, y).red());
    // Mirrored: red on the left.
    EXPECT_GT(mirrored.pixelColor(10, y).red(), mirrored.pixelColor(190, y).red() + 40);
    // The rainbow starts red and passes through green and blue.
    EXPECT_GT(rainbow.pixelColor(8, y).red(), rainbow.pixelColor(8, y).blue());
    EXPECT_GT(rainbow.pixelColor(65, y).green(), rainbow.pixelColor(65, y).red());
    EXPECT_GT(rainbow.pixelColor(140, y).blue(), rainbow.pixelColor(140, y).green());
    // Disabled ramps are darker.
    const QImage dim = grooveOf(1, false);
    EXPECT_LT(dim.pixelColor(190, y).red(), red.pixelColor(190, y).red());
}

TEST_F(SliderTest, TheHandleLightsUpWhileHoveredOrPressed) {
    CustomSlider slider(Qt::Horizontal);
    slider.resize(200, 16);
    auto handleColor = [&](QStyle::SubControls active, bool sunken) {
        QStyleOptionSlider option;
        option.initFrom(&slider);
        option.orientation = Qt::Horizontal;
        option.subControls = QStyle::SC_SliderHandle;
        option.activeSubControls = active;
        if (sunken) option.state |= QStyle::State_Sunken;
        option.maximum = 100;
        QImage image(200, 16, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        slider.style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, &slider);
        painter.end();
        return image.pixelColor(13, 8);
    };
    const QColor idle = handleColor(QStyle::SC_None, false);
    const QColor hovered = handleColor(QStyle::SC_SliderHandle, false);
    const QColor pressed = handleColor(QStyle::SC_SliderHandle, true);
    EXPECT_GT(colorDistance(idle, hovered), 20);
    EXPECT_GT(colorDistance(idle, pressed), 20);
}

}  // namespace
}  // namespace vtest
