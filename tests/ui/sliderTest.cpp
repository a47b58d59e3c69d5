// The range editor: scaled positions, truncation, the text field in one locale and as wide as
// the range needs, a typed value as one gesture, a drag cut short; the colour ramps and the
// handle's highlight that the dark style draws for sliders.

#include <QDoubleValidator>
#include <QPainter>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QTest>

#include "tests/ui/uiTest.h"
#include "ui/customSlider.h"
#include "ui/pelluxStyle.h"
#include "ui/slider.h"
#include "ui/sliderLineEdit.h"

namespace vtest {
namespace {

class SliderTest : public UiTest {
protected:
    // Types the text into the field and presses Return, as a user does.
    static void type(Slider& slider, const QString& text) {
        SliderLineEdit* edit = slider.lineEdit();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
};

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

// A typed value is taken, held inside the range, and the field shows what was taken; a text
// that is no number is refused and the field shows the value again. Either decimal key is the
// decimal point in every locale, a thousands separator is never one, and a sign the range has
// no room for is clamped, never dropped.
TEST_F(SliderTest, ATypedValueIsTakenInsideTheRangeOrRefused) {
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const struct {
        QLocale locale;
        int decimals;
        float minimum, maximum;
        const char* typed;
        int position;
        const char* shown;
        bool taken;
    } cases[] = {
        {QLocale::c(), 0, 0, 300, "500", 300, "300", true},
        {QLocale::c(), 1, -100, 100, "-500", -1000, "-100.0", true},
        {QLocale::c(), 1, 10, 100, "5", 100, "10.0", true},
        {german, 1, 0, 100, "7.5", 75, "7,5", true},
        {german, 1, 0, 100, "7,5", 75, "7,5", true},
        {german, 2, -1, 1, "-0.25", -25, "-0,25", true},
        {english, 1, 0, 100, "7,5", 75, "7.5", true},
        {german, 0, 1300, 14000, "5.500", 5500, "5500", true},
        {english, 0, 1300, 14000, "5,500", 5500, "5500", true},
        {german, 1, 0, 100, "0.5", 5, "0,5", true},
        {QLocale::c(), 0, 0, 300, "-1", 0, "0", true},
        {QLocale::c(), 1, 0, 100, "-0.5", 0, "0.0", true},
        // The typed digits, not the nearest double scaled: 0.29 is 29 hundredths.
        {QLocale::c(), 2, 0, 1, "0.29", 29, "0.29", true},
        {german, 1, 0, 100, "1.2.3", 420, "42,0", false},
        {english, 1, 0, 100, "4,5.5", 420, "42.0", false},
        // The field emptied, or left with a sign alone ('\b' is Backspace).
        {QLocale::c(), 1, 0, 100, "\b", 420, "42.0", false},
        {QLocale::c(), 1, -100, 100, "\b-", 420, "42.0", false},
    };
    for (const auto& c : cases) {
        Slider slider;
        slider.setLocale(c.locale);
        slider.setDecimals(c.decimals);
        slider.setRange(c.minimum, c.maximum);
        slider.setValue(42.0f);
        slider.show();
        QSignalSpy changed(&slider, &Slider::valueChanged);
        type(slider, QString::fromLatin1(c.typed));
        EXPECT_EQ(slider.slider()->value(), c.position) << c.typed;
        EXPECT_EQ(slider.lineEdit()->text(), QString::fromLatin1(c.shown)) << c.typed;
        if (c.taken) {
            ASSERT_FALSE(changed.isEmpty()) << c.typed;
            EXPECT_EQ(changed.last().at(0).toInt(), c.position) << c.typed;
        } else {
            EXPECT_TRUE(changed.isEmpty()) << c.typed;
        }
    }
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
    EXPECT_GE(slider.lineEdit()->maxLength(), 7);
    // Thousands are never grouped, whatever the locale.
    slider.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(slider.lineEdit()->text(), "14000.0");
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
