// The colour button: the dialog, sampling through ColorPickerProxy with Escape and a pick,
// the end of a sampling with its button or the window, and colours dragged between buttons.
// The range and the other controllers' mappings are checked here too.

#include <QApplication>
#include <QColorDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "pellux/colorPickerProxy.h"
#include "pellux/parameter.h"
#include "tests/pellux/testGlobals.h"
#include "tests/ui/uiTest.h"
#include "ui/customSlider.h"
#include "ui/pointController.h"
#include "ui/qColorPot.h"
#include "ui/rangeController.h"

namespace vtest {
namespace {

// Shows one red colour button at its size hint as a window of its own, with test globals alive for
// the whole test.
class ColorPotTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        globals = std::make_unique<TestGlobals>();
        pot = new QColorPot;
        pot->setColor(Qt::red);
        pot->resize(pot->sizeHint());
        pot->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pot));
    }
    void TearDown() override {
        // A test may delete the button and put a new one in its place, so this deletes whichever
        // button the fixture holds now.
        delete pot;
        globals.reset();
        UiTest::TearDown();
    }
    // The viewer's part: it answers every sample with this colour.
    void answerSamples(const QColor& colour) {
        // The lambda sets the asking button's colour at once, so each sample request made while
        // sampling changes the button straight away.
        QObject::connect(ColorPickerProxy::instance(), &ColorPickerProxy::requestSample,
                         [colour](QPoint, QColorPot* button) { button->setColor(colour); });
    }
    // A press and release at the centre of the picker area starts a sampling, which makes this
    // button the sampling button.
    void pressPicker() {
        QTest::mousePress(pot, Qt::LeftButton, {}, pot->pickerRect().center());
        QTest::mouseRelease(pot, Qt::LeftButton, {}, pot->pickerRect().center());
    }
    // The dialog runs modally inside the click and blocks it, so a zero-delay timer answers from
    // within the dialog's own event loop and lets the click return. A failed assertion leaves only
    // the lambda.
    static void answerDialog(std::function<void(QColorDialog*)> answer) {
        QTimer::singleShot(0, [answer] {
            auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            answer(dialog);
        });
    }

    std::unique_ptr<TestGlobals> globals;
    QColorPot* pot = nullptr;
};

// Cancelling, and OK on the same red, must both announce nothing; only OK on a different colour
// announces exactly one change.
TEST_F(ColorPotTest, TheDialogChangesOnlyWhatDiffers) {
    QSignalSpy changed(pot, &QColorPot::changed);
    // A point near the left edge at mid height opens the dialog rather than starting a sampling.
    const QPoint swatch(6, pot->height() / 2);
    answerDialog([](QColorDialog* d) { d->reject(); });
    QTest::mouseClick(pot, Qt::LeftButton, {}, swatch);
    answerDialog([](QColorDialog* d) {
        d->setCurrentColor(Qt::red);
        d->accept();
    });
    QTest::mouseClick(pot, Qt::LeftButton, {}, swatch);
    EXPECT_EQ(changed.size(), 0);
    answerDialog([](QColorDialog* d) {
        d->setCurrentColor(QColor(0x33, 0x66, 0x99));
        d->accept();
    });
    QTest::mouseClick(pot, Qt::LeftButton, {}, swatch);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(pot->color(), QColor(0x33, 0x66, 0x99));
}

// The dialog hands back 8-bit colours: OK on a colour held with finer bits (a default such as
// 0.9 grey, a table colour) is no change, while one step on the 8-bit grid is.
TEST_F(ColorPotTest, OkWithoutAChangeIsNoChangeForColoursOffTheByteGrid) {
    const QPoint swatch(6, pot->height() / 2);
    const struct {
        QColor shown;
        int step;  // added to the red the dialog shows before OK
        int changes;
    } cases[] = {
        {QColor::fromRgbF(0.9f, 0.9f, 0.9f), 0, 0},
        {QColor::fromRgbF(0.9961f, 0.7961f, 0.4784f), 0, 0},
        {QColor::fromRgba64(0x1234, 0xabcd, 0x7777), 0, 0},
        {QColor::fromRgbF(0.9f, 0.9f, 0.9f), -1, 1},
    };
    // The colour is set before the spy is made, so only what OK does is counted.
    for (const auto& c : cases) {
        pot->setColor(c.shown);
        QSignalSpy changed(pot, &QColorPot::changed);
        const int step = c.step;
        answerDialog([step](QColorDialog* d) {
            QColor shown = d->currentColor();
            // A step of -1 moves red one 8-bit step away from what the dialog shows, so that case
            // must count one change.
            shown.setRed(shown.red() + step);
            d->setCurrentColor(shown);
            d->accept();
        });
        QTest::mouseClick(pot, Qt::LeftButton, {}, swatch);
        EXPECT_EQ(changed.size(), c.changes) << c.shown.name().toStdString() << " " << step;
    }
}

TEST_F(ColorPotTest, EscapeEndsASamplingUnchangedAndAPickChangesOnce) {
    answerSamples(Qt::green);
    QSignalSpy changed(pot, &QColorPot::changed);
    QSignalSpy asked(ColorPickerProxy::instance(), &ColorPickerProxy::requestSample);
    pressPicker();
    ASSERT_EQ(QColorPot::samplingButton(), pot);
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    // Moving the pointer while sampling asks for a sample, and the answer recolours the button
    // right away.
    QTest::mouseMove(pot, QPoint(2, 2));
    EXPECT_GE(asked.size(), 1);
    EXPECT_EQ(pot->color(), QColor(Qt::green));  // follows the pointer live
    QTest::keyClick(pot, Qt::Key_Escape);
    EXPECT_EQ(QColorPot::samplingButton(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(pot->color(), QColor(Qt::red));
    EXPECT_EQ(changed.size(), 0);

    // The second sampling ends with a click, which keeps the sampled green and announces it once.
    pressPicker();
    QTest::mouseClick(pot, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(QColorPot::samplingButton(), nullptr);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(pot->color(), QColor(Qt::green));
}

// Deleting the button while it samples must clear the sampling button and the override cursor;
// otherwise the next button would start sampling instead of opening its dialog.
TEST_F(ColorPotTest, ASamplingEndsWithItsButton) {
    pressPicker();
    ASSERT_EQ(QColorPot::samplingButton(), pot);
    delete pot;
    pot = nullptr;
    EXPECT_EQ(QColorPot::samplingButton(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The next button's first click opens its dialog instead of picking.
    pot = new QColorPot;
    pot->resize(pot->sizeHint());
    pot->show();
    bool dialogShown = false;
    answerDialog([&](QColorDialog* d) {
        dialogShown = true;
        d->reject();
    });
    QTest::mouseClick(pot, Qt::LeftButton, {}, QPoint(6, pot->height() / 2));
    EXPECT_TRUE(dialogShown);
}

TEST_F(ColorPotTest, ADroppedColourIsTaken) {
    QSignalSpy changed(pot, &QColorPot::changed);
    // The drop is sent only when the drag enter was accepted, as a real drag would do; the lambda
    // returns whether it was.
    auto drop = [&](const QColor& colour) {
        QMimeData data;
        data.setColorData(colour);
        QDragEnterEvent enter(QPoint(4, 4), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(pot, &enter);
        const bool accepted = enter.isAccepted();
        if (accepted) {
            QDropEvent dropped(QPointF(4, 4), Qt::CopyAction, &data, Qt::LeftButton, {});
            QApplication::sendEvent(pot, &dropped);
        }
        return accepted;
    };
    EXPECT_TRUE(drop(Qt::blue));
    EXPECT_EQ(pot->color(), QColor(Qt::blue));
    EXPECT_EQ(changed.size(), 1);
    // The colour it holds already changes nothing.
    drop(Qt::blue);
    EXPECT_EQ(changed.size(), 1);
}

TEST_F(ColorPotTest, SizeAndGreyMode) {
    EXPECT_EQ(pot->sizeHint(), QSize(52, 20));
    QSignalSpy changed(pot, &QColorPot::changed);
    // In grey mode a set colour with alpha 0.5 is held as a half grey at the same alpha; both this
    // and the slider move change the colour, yet only one change is counted.
    pot->setGrayOnly(true);
    pot->setColor(QColor::fromRgbF(0.1f, 0.2f, 0.3f, 0.5f));
    EXPECT_EQ(pot->color(), QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.5f));
    pot->onSlider(255);
    EXPECT_EQ(pot->color(), QColor::fromRgbF(1, 1, 1, 1));
    EXPECT_EQ(changed.size(), 1);
}

TEST_F(ColorPotTest, APointReadsAsPercentagesOfThePicture) {
    fx::ParamRecord record{};
    record.initPoint("center", "Center", 0.25, -0.5);
    Parameter point("T.center", &record);
    PointController controller(&point, nullptr);
    // The point's text field is only read here, never edited.
    controller.refresh();
    EXPECT_EQ(controller.lineEdit()->text(), "75.0, 0.0");
    EXPECT_TRUE(controller.lineEdit()->isReadOnly());
}

TEST(RangeControllerStyle, RecordFlagsChooseTheRamp) {
    const struct {
        uint32_t flags;
        int style;
    } cases[] = {{0, 0},     {0x100, 1},        {0x200, 2},       {0x400, 4},
                 {0x800, 7}, {0x8000, 128},     {0x10000, 68},    {0x20000, 24},
                 {0x300, 0}, {0x40100, 0x1001}, {0x40000, 0x1000}};
    // The cases show that 0x100 and 0x200 set together give 0, and that 0x40000 adds 0x1000 to the
    // ramp of the other flags: 0x40100 gives 1 | 0x1000 = 0x1001.
    for (const auto& c : cases)
        EXPECT_EQ(RangeController::backgroundStyle(c.flags), c.style) << std::hex << c.flags;
}

}  // namespace
}  // namespace vtest
