// The dark style: its class palettes, metrics and hints as tables, and a few primitives drawn
// into images and checked at sampled pixels.

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStyleOption>
#include <QTabWidget>
#include <QToolTip>
#include <cmath>

#include "tests/ui/uiTest.h"
#include "ui/glowIcon.h"
#include "ui/pelluxStyle.h"

namespace vtest {
namespace {

// Checks the dark style against fixed expectations, using only its public style calls and the
// application palettes it installs. Table-driven tests compare class palettes, pixel metrics and
// style hints with literal values, or with the base style's answer where the style should defer.
// Geometry tests trace slider, scroll bar, tab widget and size calculations through
// subControlRect, subElementRect and sizeFromContents. Drawing tests paint a primitive onto a
// transparent canvas and sample a few pixels for colour, lightness or alpha. The shared colours
// below are the dark palette's grey levels plus one blue accent, and every expected colour is
// built from them with lighter() and darker().
const QColor C79(79, 79, 79), C49(49, 49, 49), C34(34, 34, 34), C200(200, 200, 200),
    CBlue(129, 151, 165), C100(100, 100, 100), White(255, 255, 255), Black(0, 0, 0);

// Fixture over UiTest, which supplies the style member that every test below calls.
class PelluxStyleTest : public UiTest {
protected:
    // The image an element draws over a transparent background.
    QImage canvas(int w, int h) {
        // The premultiplied ARGB format keeps the alpha channel, and the transparent fill leaves
        // every pixel a primitive does not touch at alpha 0, which the corner and "draws nothing"
        // checks depend on.
        QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    }
};

// One expected palette entry: a null className means the application-wide palette rather than a
// per-class one.
struct PaletteCase {
    const char* className;
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
    QColor expected;
};

TEST_F(PelluxStyleTest, ClassPalettesTakeTheDarkColours) {
    // Disabled entries built with darker(200), such as the push button's C200.darker(200), check
    // that the disabled group is derived from the active colour rather than set separately.
    const PaletteCase cases[] = {
        {nullptr, QPalette::Active, QPalette::Button, C79},
        {nullptr, QPalette::Active, QPalette::Base, C49},
        {nullptr, QPalette::Disabled, QPalette::Base, C49},
        {"QListView", QPalette::Active, QPalette::Window, C49},
        {"QTreeView", QPalette::Active, QPalette::Highlight, C100},
        {"QTreeWidget", QPalette::Inactive, QPalette::HighlightedText, White},
        {"QScrollArea", QPalette::Active, QPalette::Link, CBlue},
        {"Viewer", QPalette::Active, QPalette::BrightText, CBlue},
        {"LayerWidget", QPalette::Active, QPalette::Dark, C34},
        {"QListView", QPalette::Disabled, QPalette::Text, C34},
        {"QLineEdit", QPalette::Active, QPalette::Window, C79},
        {"QLineEdit", QPalette::Disabled, QPalette::Text, C100},
        {"QLineEdit", QPalette::Active, QPalette::Highlight, C100},
        {"QHeaderView", QPalette::Active, QPalette::Base, C79},
        {"QTabBar", QPalette::Active, QPalette::Highlight, CBlue},
        {"QScrollBar", QPalette::Disabled, QPalette::Button, C79.darker(110)},
        {"QToolBar", QPalette::Disabled, QPalette::Highlight, CBlue.darker(200)},
        {"QToolBar", QPalette::Disabled, QPalette::Text, C100},
        {"QPushButton", QPalette::Active, QPalette::Button, C200},
        {"QPushButton", QPalette::Disabled, QPalette::Button, C200.darker(200)},
        {"QPushButton", QPalette::Active, QPalette::ButtonText, White},
        {"QToolButton", QPalette::Active, QPalette::Text, Black},
        {"QSlider", QPalette::Disabled, QPalette::Highlight, CBlue.darker(200)},
        {"CustomSlider", QPalette::Active, QPalette::Highlight, CBlue},
        {"GradButton", QPalette::Active, QPalette::Button, C200},
        {"QColorPot", QPalette::Active, QPalette::ButtonText, White},
        {"QComboBox", QPalette::Active, QPalette::WindowText, C34},
        {"QComboBox", QPalette::Active, QPalette::Button, C200},
        // The toggles' palette replaces the buttons' one for check boxes.
        {"QCheckBox", QPalette::Active, QPalette::ButtonText, Black},
        {"QCheckBox", QPalette::Active, QPalette::Text, White},
        {"QRadioButton", QPalette::Active, QPalette::Base, C49},
        {"QGroupBox", QPalette::Disabled, QPalette::Button, C200.darker(200)},
    };
    for (const PaletteCase& c : cases) {
        // QApplication::palette(className) returns the palette registered for that class name, so
        // these cases need no widgets.
        const QPalette palette =
            c.className ? QApplication::palette(c.className) : QApplication::palette();
        // The streamed message names the class, group and role, so a failing row in the table can
        // be found without a debugger.
        EXPECT_EQ(palette.color(c.group, c.role), c.expected)
            << (c.className ? c.className : "application") << " group " << c.group << " role "
            << c.role;
    }
    // Tool tips take their palette from QToolTip, not from the class table, so they are checked
    // apart from it.
    EXPECT_EQ(QToolTip::palette().color(QPalette::Active, QPalette::Button), C200);
    // A shade factor of 180 matches the darker(180) used for the panel gradients below.
    EXPECT_EQ(style->shadeFactor(), 180);
}

TEST_F(PelluxStyleTest, WidgetsOfTheNamedClassesGetTheirPalette) {
    QPushButton button;
    QLineEdit edit;
    // Class palettes reach a widget only once it is polished, so the colours are read after
    // ensurePolished.
    button.ensurePolished();
    edit.ensurePolished();
    EXPECT_EQ(button.palette().color(QPalette::Button), C200);
    EXPECT_EQ(edit.palette().color(QPalette::Window), C79);
    // The line edit's Base comes out as C49 while its Window is C79, so both entries of its class
    // palette have to reach the widget.
    EXPECT_EQ(edit.palette().color(QPalette::Base), C49);
}

TEST_F(PelluxStyleTest, MetricsTable) {
    const struct {
        QStyle::PixelMetric metric;
        int value;
    } cases[] = {
        {QStyle::PM_ButtonMargin, 2},
        {QStyle::PM_ToolBarItemMargin, 2},
        {QStyle::PM_ButtonShiftHorizontal, 0},
        {QStyle::PM_ButtonShiftVertical, 0},
        {QStyle::PM_TabBarTabOverlap, 0},
        {QStyle::PM_TabBarTabHSpace, 0},
        {QStyle::PM_TabBarBaseHeight, 0},
        {QStyle::PM_TabBarBaseOverlap, 0},
        {QStyle::PM_TabBarTabShiftHorizontal, 0},
        {QStyle::PM_TabBarTabShiftVertical, 0},
        {QStyle::PM_MaximumDragDistance, -1},
        {QStyle::PM_ScrollBarExtent, 16},
        {QStyle::PM_SliderThickness, 16},
        {QStyle::PM_SliderControlThickness, 16},
        {QStyle::PM_IndicatorWidth, 16},
        {QStyle::PM_IndicatorHeight, 16},
        {QStyle::PM_ScrollBarSliderMin, 24},
        {QStyle::PM_SliderLength, 24},
        {QStyle::PM_ToolBarIconSize, 28},
        {QStyle::PM_SmallIconSize, 28},
        {QStyle::PM_ButtonIconSize, 28},
        {QStyle::PM_LargeIconSize, 36},
        {QStyle::PM_MessageBoxIconSize, 36},
    };
    // Each metric is queried with no option or widget, so these are the style's fixed values.
    for (const auto& c : cases)
        EXPECT_EQ(style->pixelMetric(c.metric), c.value) << "metric " << c.metric;
    // Metrics the style leaves alone are the Windows style's.
    EXPECT_EQ(style->pixelMetric(QStyle::PM_DefaultFrameWidth),
              style->baseStyle()->pixelMetric(QStyle::PM_DefaultFrameWidth));
}

TEST_F(PelluxStyleTest, HintsTable) {
    ASSERT_NE(style->baseStyle(), nullptr);
    // The base style has to be the Windows style, because the tests that defer compare against
    // whatever baseStyle() returns.
    EXPECT_EQ(style->baseStyle()->name().toLower(), "windows");
    EXPECT_EQ(style->styleHint(QStyle::SH_EtchDisabledText), 0);
    EXPECT_EQ(style->styleHint(QStyle::SH_TabBar_Alignment), int(Qt::AlignLeft));
    // Middle-clicking a slider sets its value directly at the clicked point.
    EXPECT_EQ(style->styleHint(QStyle::SH_Slider_AbsoluteSetButtons), int(Qt::MiddleButton));
    // This hint is left to the base style, so the check compares the two answers rather than a
    // fixed value.
    EXPECT_EQ(style->styleHint(QStyle::SH_ScrollBar_MiddleClickAbsolutePosition),
              style->baseStyle()->styleHint(QStyle::SH_ScrollBar_MiddleClickAbsolutePosition));
}

TEST_F(PelluxStyleTest, HorizontalSliderHandleTravelsItsSpan) {
    QStyleOptionSlider slider;
    slider.rect = QRect(10, 5, 124, 20);
    slider.orientation = Qt::Horizontal;
    slider.minimum = 0;
    slider.maximum = 100;
    slider.state = QStyle::State_Enabled;
    // With a 124-pixel groove and a 24-pixel handle, 124 - 24 = 100, less one pixel of inset on
    // each side, leaves 98 pixels of travel.
    EXPECT_EQ(style->pixelMetric(QStyle::PM_SliderSpaceAvailable, &slider), 98);
    // Swapping width and height for a vertical slider gives the same 98, so the span follows the
    // orientation's length.
    slider.rect = QRect(10, 5, 20, 124);
    slider.orientation = Qt::Vertical;
    EXPECT_EQ(style->pixelMetric(QStyle::PM_SliderSpaceAvailable, &slider), 98);
    slider.rect = QRect(10, 5, 124, 20);
    slider.orientation = Qt::Horizontal;

    const struct {
        int position;
        bool upsideDown;
        int left;
    } cases[] = {{0, false, 11}, {100, false, 109}, {50, false, 60}, {0, true, 109}};
    for (const auto& c : cases) {
        slider.sliderPosition = slider.sliderValue = c.position;
        slider.upsideDown = c.upsideDown;
        const QRect handle =
            style->subControlRect(QStyle::CC_Slider, &slider, QStyle::SC_SliderHandle, nullptr);
        // The handle keeps its 24-pixel length, with its top one pixel below the groove's top at
        // 5.
        EXPECT_EQ(handle, QRect(c.left, 6, 24, 14)) << "position " << c.position;
    }
}

TEST_F(PelluxStyleTest, ScrollBarSliderIsInsetByOnePixel) {
    QScrollBar bar(Qt::Horizontal);
    bar.setRange(0, 100);
    bar.resize(200, 16);
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = Qt::Horizontal;
    option.minimum = 0;
    option.maximum = 100;
    option.pageStep = 10;
    const QRect ours =
        style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
    // Qualifying the call with QProxyStyle skips the style's own override, which gives the
    // rectangle the inset is measured against.
    const QRect common = style->QProxyStyle::subControlRect(QStyle::CC_ScrollBar, &option,
                                                            QStyle::SC_ScrollBarSlider, &bar);
    EXPECT_EQ(ours, common.adjusted(1, 1, -1, -1));
}

TEST_F(PelluxStyleTest, TabBarSpansTheWholeTabWidget) {
    QTabWidget tabs;
    tabs.addTab(new QLabel("a"), "One");
    tabs.resize(400, 200);
    tabs.show();
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(&tabs);
    // Only the tab bar's height, 22, matters for the pane below; the 60-pixel width is overridden
    // by the full-width bar.
    frame.tabBarSize = QSize(60, 22);
    const QRect bar = style->subElementRect(QStyle::SE_TabWidgetTabBar, &frame, &tabs);
    // The bar spans the widget's full 400 pixels, whatever the tab bar's own width of 60.
    EXPECT_EQ(bar.right(), bar.left() + 400 - 1);
    const QRect pane = style->subElementRect(QStyle::SE_TabWidgetTabPane, &frame, &tabs);
    // The pane starts right under the 22-pixel bar at x 0 and reaches the frame's bottom-right
    // corner.
    EXPECT_EQ(pane, QRect(QPoint(0, 22), frame.rect.bottomRight()));
}

TEST_F(PelluxStyleTest, SizesOfButtonsAndSubMenuItems) {
    QStyleOptionButton button;
    button.features = QStyleOptionButton::None;
    // The frame width comes from the style itself, so the expected size holds for whatever value
    // it returns.
    const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, &button, nullptr);
    // The common style's size of the contents plus 6 pixels of width, with no minimum width.
    EXPECT_EQ(style->sizeFromContents(QStyle::CT_PushButton, &button, QSize(10, 10), nullptr),
              QSize(10 + 2 + 2 * frame + 6, 10 + 2 + 2 * frame));

    QStyleOptionMenuItem item;
    item.menuItemType = QStyleOptionMenuItem::SubMenu;
    item.text = "More";
    // Sub-menu items are 4 pixels wider than the base style makes them, which leaves room for the
    // sub-menu arrow.
    const QSize base =
        style->baseStyle()->sizeFromContents(QStyle::CT_MenuItem, &item, QSize(40, 16), nullptr);
    EXPECT_EQ(style->sizeFromContents(QStyle::CT_MenuItem, &item, QSize(40, 16), nullptr),
              base + QSize(4, 0));
    // Normal items get exactly the base style's size, so the extra width belongs to sub-menus
    // only.
    item.menuItemType = QStyleOptionMenuItem::Normal;
    EXPECT_EQ(
        style->sizeFromContents(QStyle::CT_MenuItem, &item, QSize(40, 16), nullptr),
        style->baseStyle()->sizeFromContents(QStyle::CT_MenuItem, &item, QSize(40, 16), nullptr));
}

TEST_F(PelluxStyleTest, HoverIsTurnedOnForInteractiveWidgetsOnly) {
    QPushButton button;
    QSlider slider;
    QComboBox combo;
    QLabel label;
    for (QWidget* w : {static_cast<QWidget*>(&button), static_cast<QWidget*>(&slider),
                       static_cast<QWidget*>(&combo), static_cast<QWidget*>(&label)})
        w->ensurePolished();
    // Buttons, sliders and combo boxes get WA_Hover so that they repaint when the mouse enters and
    // leaves, which the MouseOver shading needs.
    for (QWidget* w : {static_cast<QWidget*>(&button), static_cast<QWidget*>(&slider),
                       static_cast<QWidget*>(&combo)})
        EXPECT_TRUE(w->testAttribute(Qt::WA_Hover)) << w->metaObject()->className();
    // A plain label is left without hover, so it gets no extra hover repaints.
    EXPECT_FALSE(label.testAttribute(Qt::WA_Hover));
}

TEST_F(PelluxStyleTest, MessageBoxIconsAreOurs) {
    const struct {
        QStyle::StandardPixmap pixmap;
        const char* resource;
    } cases[] = {
        {QStyle::SP_MessageBoxInformation, ":Resources/sinfo_32.png"},
        {QStyle::SP_MessageBoxWarning, ":Resources/cancl_32.png"},
        {QStyle::SP_MessageBoxCritical, ":Resources/stop_32.png"},
        {QStyle::SP_MessageBoxQuestion, ":Resources/help_32.png"},
    };
    for (const auto& c : cases) {
        // The expected icon is the resource image passed through glowIcon and rendered at 36
        // pixels, the PM_MessageBoxIconSize listed above.
        const QImage expected =
            glowIcon(QImage(QString::fromLatin1(c.resource))).pixmap(36, 36).toImage();
        const QImage got = style->standardIcon(c.pixmap).pixmap(36, 36).toImage();
        // A resource that fails to load stops that case here instead of being compared as an empty
        // image.
        ASSERT_FALSE(expected.isNull()) << c.resource;
        EXPECT_EQ(got, expected) << c.resource;
    }
}

// Push-button panels: a vertical gradient from the top colour to the top colour darkened by
// 180, both lightened by 150 when pressed and by 120 under the mouse.
TEST_F(PelluxStyleTest, CommandPanelShadesByState) {
    // The QPushButton class palette supplies the C200 button colour that every expected shade
    // below starts from.
    const QPalette palette = QApplication::palette("QPushButton");
    const struct {
        QStyle::State state;
        QColor top;
        QColor bottom;
    } cases[] = {
        {QStyle::State_Enabled, C200, C200.darker(180)},
        {QStyle::State_None, C200.darker(200), C200.darker(200).darker(180)},
        {QStyle::State_Enabled | QStyle::State_MouseOver, C200.lighter(120),
         C200.darker(180).lighter(120)},
        {QStyle::State_Enabled | QStyle::State_Sunken, C200.lighter(150),
         C200.darker(180).lighter(150)},
        {QStyle::State_Enabled | QStyle::State_Sunken | QStyle::State_MouseOver,
         C200.lighter(150).lighter(120), C200.darker(180).lighter(150).lighter(120)},
    };
    // Each state is painted onto a fresh 60 by 400 canvas; the tall panel stretches the gradient
    // so that rows 3 and 396 lie near its two ends.
    for (const auto& c : cases) {
        QStyleOptionButton option;
        option.palette = palette;
        option.state = c.state;
        option.rect = QRect(0, 0, 60, 400);
        QImage image = canvas(60, 400);
        {
            QPainter painter(&image);
            style->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &painter);
        }
        // A tolerance of 2 covers rounding in the gradient steps; State_None has no State_Enabled
        // and so takes the disabled colour, C200.darker(200).
        EXPECT_LE(colorDistance(image.pixelColor(30, 3), c.top), 2) << "state " << c.state;
        EXPECT_LE(colorDistance(image.pixelColor(30, 396), c.bottom), 2) << "state " << c.state;
        // The cut corners stay clear; the shadow outline darkens the top edge.
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
        EXPECT_EQ(image.pixelColor(59, 399).alpha(), 0);
        // Row 1 lies on the shadow outline and row 3 inside it, so the outline has to be darker
        // than the fill next to it.
        EXPECT_LT(image.pixelColor(30, 1).lightness(), image.pixelColor(30, 3).lightness());
    }
}

TEST_F(PelluxStyleTest, CheckedCheckBoxGetsHighlightPanelAndMark) {
    QStyleOptionButton option;
    option.palette = QApplication::palette("QCheckBox");
    option.rect = QRect(0, 0, 16, 16);
    option.state = QStyle::State_Enabled | QStyle::State_On;
    QImage image = canvas(16, 16);
    {
        QPainter painter(&image);
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter);
    }
    // The mark (black, the toggles' button text) darkens the blue panel along its stroke.
    auto lightness = [&](int x, int y) { return image.pixelColor(x, y).lightness(); };
    // Column 8 runs through the mark and column 3 through bare panel on the same row, so a checked
    // box has to be more than 40 lightness units darker at the centre.
    EXPECT_LT(lightness(8, 9), lightness(3, 9) - 40);
    const QColor panel = image.pixelColor(3, 5);
    // A blue panel comes from the toggles' highlight; a grey panel would have its blue and red
    // channels close together.
    EXPECT_GT(panel.blue(), panel.red() + 10);

    option.state = QStyle::State_Enabled | QStyle::State_Off;
    image = canvas(16, 16);
    {
        QPainter painter(&image);
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter);
    }
    // With State_Off no mark is drawn, so the centre and the edge of the panel are within 10
    // lightness units of each other.
    EXPECT_NEAR(lightness(8, 9), lightness(3, 9), 10);
    // The unchecked panel stays close to the C200 button grey, within a colour distance of 25.
    EXPECT_LE(colorDistance(image.pixelColor(8, 3), C200), 25);
}

TEST_F(PelluxStyleTest, ArrowsAreCentredChevrons) {
    QStyleOption option;
    option.palette = QApplication::palette();
    // A pure red WindowText makes the arrow's pixels easy to tell apart from the canvas in the red
    // channel.
    option.palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
    option.state = QStyle::State_Enabled;
    option.rect = QRect(0, 0, 21, 20);
    QImage image = canvas(21, 20);
    {
        QPainter painter(&image);
        style->drawPrimitive(QStyle::PE_IndicatorArrowDown, &option, &painter);
    }
    // Down: (0,0)-(4,3)-(5,3)-(9,0) placed at ((21 - 9) / 2 + 1, (20 - 4) / 2 + 1) = (7, 9).
    EXPECT_GT(image.pixelColor(7 + 4, 9 + 3).alpha(), 128);
    // The tip of the chevron, (11, 12), has to carry the red pen, not just be covered.
    EXPECT_GT(qRed(image.pixel(7 + 4, 9 + 3)), 128);
    // The centre column far above and below the chevron stays clear, so the arrow is not stretched
    // over the whole rectangle.
    EXPECT_EQ(image.pixelColor(10, 2).alpha(), 0);
    EXPECT_EQ(image.pixelColor(10, 17).alpha(), 0);
}

TEST_F(PelluxStyleTest, FramelessLineEditTakesItsParentsWindowColour) {
    QWidget parent;
    parent.setAutoFillBackground(true);
    QPalette parentPalette = parent.palette();
    parentPalette.setColor(QPalette::Window, QColor(10, 200, 30));
    parent.setPalette(parentPalette);
    QLineEdit edit(&parent);
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.rect = QRect(0, 0, 40, 20);
    // A line width of 0 asks for the frameless panel, which is filled from the parent widget's
    // Window colour, not from the option's palette.
    option.lineWidth = 0;
    QImage image = canvas(40, 20);
    {
        QPainter painter(&image);
        style->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, &edit);
    }
    // Both opposite corners take the parent's green, so the fill covers the whole rectangle with
    // no rounding.
    EXPECT_EQ(image.pixelColor(0, 0), QColor(10, 200, 30));
    EXPECT_EQ(image.pixelColor(39, 19), QColor(10, 200, 30));

    // Inside a spin box nothing is drawn; without a parent nothing either.
    QSpinBox spin;
    // The option still holds the first edit's palette and rect; only the widget argument changes,
    // so any difference comes from the parent the style finds.
    QLineEdit inSpin(&spin);
    QLineEdit alone;
    for (QLineEdit* e : {&inSpin, &alone}) {
        image = canvas(40, 20);
        QPainter painter(&image);
        style->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, e);
        painter.end();
        EXPECT_EQ(image.pixelColor(20, 10).alpha(), 0);
    }
}

TEST_F(PelluxStyleTest, FramedLineEditIsASunkenCapsule) {
    QStyleOptionFrame option;
    option.palette = QApplication::palette("QLineEdit");
    option.state = QStyle::State_Enabled;
    option.rect = QRect(0, 0, 400, 200);
    option.lineWidth = 1;
    QImage image = canvas(400, 200);
    {
        QPainter painter(&image);
        style->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter);
    }
    // Base: the button colour darkened by 150; its shade darkened by 180 at the top, the base
    // itself towards the bottom; the rounded ends leave the corners clear.
    const QColor base = C79.darker(150);
    // Row 20 lies near the top of the 200-pixel capsule, in the shade, and row 179 near the
    // bottom, at the base colour; a tolerance of 3 covers the gradient's rounding.
    EXPECT_LE(colorDistance(image.pixelColor(200, 20), base.darker(180)), 3);
    EXPECT_LE(colorDistance(image.pixelColor(200, 179), base), 3);
    // Points two pixels in from the corners fall outside the rounded ends and stay transparent.
    EXPECT_EQ(image.pixelColor(2, 2).alpha(), 0);
    EXPECT_EQ(image.pixelColor(397, 197).alpha(), 0);
}

TEST_F(PelluxStyleTest, ToolButtonPanelAndTabWidgetFrameDrawNothing) {
    QStyleOption option;
    option.palette = QApplication::palette();
    // Hover and sunken are both set, the states most likely to make a panel draw, so an empty
    // result means the element never draws.
    option.state = QStyle::State_Enabled | QStyle::State_MouseOver | QStyle::State_Sunken;
    option.rect = QRect(0, 0, 30, 30);
    for (auto element : {QStyle::PE_PanelButtonTool, QStyle::PE_FrameTabWidget}) {
        QImage image = canvas(30, 30);
        QPainter painter(&image);
        style->drawPrimitive(element, &option, &painter);
        painter.end();
        // Comparing with a fresh canvas requires that not one pixel changed.
        EXPECT_EQ(image, canvas(30, 30)) << "element " << element;
    }
}

TEST_F(PelluxStyleTest, CapsuleOutlines) {
    // A 21-pixel-high rectangle gives a cap radius of 10, with the caps centred at x 10 and x 90.
    const QPainterPath horizontal = PelluxStyle::capsule(QRect(0, 0, 101, 21), Qt::Horizontal);
    // r = 10: the caps' outermost corners lie at 18 degrees off the axis, the flats run from
    // top + 1 to bottom; start, 12 straight segments back to the start.
    const double reach = 10 * std::cos(18 * M_PI / 180);
    // The path is built from straight segments, so its bounding box ends at the outermost vertices
    // of the caps, not at the full radius.
    const QRectF box = horizontal.boundingRect();
    EXPECT_NEAR(box.left(), 10 - reach, 1e-4);
    EXPECT_NEAR(box.right(), 90 + reach, 1e-4);
    EXPECT_NEAR(box.top(), 1.0, 1e-9);
    EXPECT_NEAR(box.bottom(), 20.0, 1e-9);
    // Thirteen elements are one move to (10, 1) plus twelve line segments.
    EXPECT_EQ(horizontal.elementCount(), 13);
    EXPECT_EQ(horizontal.elementAt(0).x, 10);
    EXPECT_EQ(horizontal.elementAt(0).y, 1);

    // The vertical capsule is the horizontal one with x and y swapped, so the same reach limits
    // its top and bottom.
    const QPainterPath vertical = PelluxStyle::capsule(QRect(0, 0, 21, 101), Qt::Vertical);
    const QRectF vbox = vertical.boundingRect();
    EXPECT_NEAR(vbox.left(), 1.0, 1e-9);
    EXPECT_NEAR(vbox.right(), 20.0, 1e-9);
    EXPECT_NEAR(vbox.top(), 10 - reach, 1e-4);
    EXPECT_NEAR(vbox.bottom(), 90 + reach, 1e-4);
}

TEST_F(PelluxStyleTest, WidgetsPaintUnderTheStyle) {
    // Every drawing path of the style runs once on real widgets without complaint.
    QWidget window;
    auto* tabs = new QTabWidget(&window);
    tabs->addTab(new QSlider(Qt::Horizontal), "Slider");
    tabs->addTab(new QSpinBox, "Spin");
    auto* combo = new QComboBox(&window);
    combo->addItems({"One", "Two"});
    // The combo box is moved to y 200 so that it sits below the tab widget rather than on top of
    // it.
    combo->move(0, 200);
    window.resize(300, 260);
    window.show();
    // grab() renders the window and every child through the style; painting errors show up as
    // failures or crashes here rather than in the image, which is checked only for being non-null.
    const QImage shot = window.grab().toImage();
    EXPECT_FALSE(shot.isNull());
}

}  // namespace
}  // namespace vtest
