/*
 * A proxy over the Windows style that gives the application its grey look: polishing the
 * application installs a palette per widget class, and polishing a widget turns hover tracking on
 * for interactive kinds. Metric, hint, size and rectangle overrides reshape buttons, tabs, scroll
 * bars and sliders. The draw entry points hand primitives, controls and complex controls to shared
 * helpers, so every gradient comes from buttonColors, the capsule outline and the sunken, raised
 * and panel fills. Those helpers read shadeFactor_, which polish(QApplication*) sets. Message box
 * icons load on first request and stay cached in messageIcons_.
 */
#include "ui/pelluxStyle.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygon>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabBar>
#include <QToolTip>
#include <QWidget>
#include <cmath>

#include "ui/glowIcon.h"

namespace {

// The grey levels are named by their channel value; every palette below is built from these seven
// colours.
const QColor kC79(79, 79, 79);
const QColor kC49(49, 49, 49);
const QColor kC34(34, 34, 34);
const QColor kC200(200, 200, 200);
const QColor kBlue(129, 151, 165);
const QColor kC100(100, 100, 100);
const QColor kWhite(255, 255, 255);

// QPalette::All writes the role into the active, inactive and disabled groups at once. A later
// setColor for one group overrides it, so that call has to come after this one.
void setAllGroups(QPalette& palette, QPalette::ColorRole role, const QColor& color) {
    palette.setColor(QPalette::All, role, color);
}

// Button, Highlight and their disabled partners, as the buttons' palettes share them.
void setButtonColors(QPalette& palette, const QColor& button, const QColor& highlight) {
    // The All writes go first, because the Disabled writes after them would otherwise be
    // overwritten. darker(200) halves the brightness, so the kC200 button face becomes about 100
    // when disabled.
    setAllGroups(palette, QPalette::Button, button);
    setAllGroups(palette, QPalette::Highlight, highlight);
    palette.setColor(QPalette::Disabled, QPalette::Button, button.darker(200));
    palette.setColor(QPalette::Disabled, QPalette::Highlight, highlight.darker(200));
}

// Only two groups are ever chosen, so the Inactive group is never used: a window without focus
// draws like one with focus.
QPalette::ColorGroup groupOf(const QStyleOption& option) {
    return (option.state & QStyle::State_Enabled) ? QPalette::Active : QPalette::Disabled;
}

// The gradient runs along one edge of the rectangle. Vertical goes from the top-left to the
// bottom-left corner, so the colour changes downward; Horizontal goes from left to right.
QLinearGradient gradientOver(const QRect& rect, Qt::Orientation orientation) {
    return orientation == Qt::Vertical ? QLinearGradient(rect.topLeft(), rect.bottomLeft())
                                       : QLinearGradient(rect.topLeft(), rect.topRight());
}

// Horizontal scroll bars shade top to bottom, vertical ones left to right.
Qt::Orientation gradientFor(Qt::Orientation barOrientation) {
    // The shading runs across the bar's thickness, not along its length.
    return barOrientation == Qt::Vertical ? Qt::Horizontal : Qt::Vertical;
}

// messageIcon indexes this array and messageIcons_ directly with the MessageIcon it is given, so
// the order of these entries has to follow that enum.
const char* const kMessageIconFiles[] = {":Resources/sinfo_32.png", ":Resources/cancl_32.png",
                                         ":Resources/stop_32.png", ":Resources/help_32.png"};

}  // namespace

// Every request this class does not override falls through to the Windows style it wraps.
PelluxStyle::PelluxStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Windows"))) {}

PelluxStyle::~PelluxStyle() = default;

// ---------------------------------------------------------------------------------------------
// Palettes and polish

void PelluxStyle::polish(QApplication* application) {
    // The base polish runs first. Then the shade factor and the palettes are set, before any
    // widget paints with them.
    QProxyStyle::polish(application);
    // This is the factor every shading helper passes to darker(). With 180, the bottom of a
    // gradient has the top's brightness divided by 1.8, so a 200 face ends at about 111.
    shadeFactor_ = 180;
    installPalettes(application);
}

// The palettes form chains: base, views, lineEdit and bars each start as a copy of the one before,
// and combo starts from buttons. A role set early therefore carries into the later palettes unless
// they override it. A class-named setPalette reaches the widgets whose class inherits that name.
void PelluxStyle::installPalettes(QApplication*) {
    // The QPalette(QColor) constructor derives the remaining roles from this button colour. Only
    // Base is replaced, with the darker 49 grey.
    QPalette base(kC79);
    setAllGroups(base, QPalette::Base, kC49);
    QApplication::setPalette(base);

    // The views palette covers lists, trees, scroll areas and two application classes, which are
    // matched by class name.
    QPalette views = base;
    setAllGroups(views, QPalette::Window, kC49);
    setAllGroups(views, QPalette::BrightText, kBlue);
    setAllGroups(views, QPalette::Dark, kC34);
    setAllGroups(views, QPalette::Highlight, kC100);
    setAllGroups(views, QPalette::HighlightedText, kWhite);
    setAllGroups(views, QPalette::Link, kBlue);
    // Disabled text in views is near-black (34), darker than the 49 window, so disabled rows
    // recede.
    views.setColor(QPalette::Disabled, QPalette::Text, kC34);
    for (const char* name :
         {"QListView", "QTreeView", "QTreeWidget", "QScrollArea", "Viewer", "LayerWidget"})
        QApplication::setPalette(views, name);

    // Line edits return to the 79 window and take a lighter disabled text (100) than views do, so
    // a disabled field stays readable on the 49 base.
    QPalette lineEdit = views;
    setAllGroups(lineEdit, QPalette::Window, kC79);
    lineEdit.setColor(QPalette::Disabled, QPalette::Text, kC100);
    QApplication::setPalette(lineEdit, "QLineEdit");

    // The bar palette shares one 79 grey for base and button faces, with the blue as highlight.
    QPalette bars = lineEdit;
    setAllGroups(bars, QPalette::Base, kC79);
    setAllGroups(bars, QPalette::Button, kC79);
    setAllGroups(bars, QPalette::Highlight, kBlue);
    // A disabled bar face is only slightly darker: 79 divided by 1.1 gives about 72. The disabled
    // highlight drops to about half the blue.
    bars.setColor(QPalette::Disabled, QPalette::Button,
                  bars.color(QPalette::Active, QPalette::Button).darker(110));
    bars.setColor(QPalette::Disabled, QPalette::Highlight,
                  bars.color(QPalette::Active, QPalette::Highlight).darker(200));
    for (const char* name : {"QHeaderView", "QTabBar", "QScrollBar", "QToolBar"})
        QApplication::setPalette(bars, name);

    // The light button face (200) carries white button text and black text. It is built from a
    // fresh kC79 palette, not from the views chain.
    QPalette buttons(kC79);
    setButtonColors(buttons, kC200, kBlue);
    setAllGroups(buttons, QPalette::ButtonText, kWhite);
    setAllGroups(buttons, QPalette::Text, Qt::black);
    // QCheckBox appears here and again in the toggles list. The later call registers the same
    // class name again and replaces this palette for check boxes.
    for (const char* name : {"QColorPot", "QPushButton", "QToolButton", "QCheckBox", "QSlider",
                             "CustomSlider", "GradButton"})
        QApplication::setPalette(buttons, name);
    // Tool tips take the same light face and text colours as buttons.
    QToolTip::setPalette(buttons);

    QPalette combo = buttons;
    // Combo boxes get a dark WindowText, because drawArrow draws with that role and the arrow sits
    // on the light 200 face.
    setAllGroups(combo, QPalette::WindowText, kC34);
    QApplication::setPalette(combo, "QComboBox");

    // For toggles, ButtonText is black because drawCheckMark draws with that role on the light
    // face, while plain Text is white.
    QPalette toggles(kC79);
    setAllGroups(toggles, QPalette::Text, kWhite);
    setButtonColors(toggles, kC200, kBlue);
    setAllGroups(toggles, QPalette::ButtonText, Qt::black);
    setAllGroups(toggles, QPalette::Base, kC49);
    for (const char* name : {"QRadioButton", "QCheckBox", "QGroupBox"})
        QApplication::setPalette(toggles, name);
}

// Widgets without Qt::WA_Hover neither repaint on enter and leave nor receive State_MouseOver.
// buttonColors needs that state to lighten a control under the pointer.
void PelluxStyle::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QTabBar*>(widget) ||
        qobject_cast<QComboBox*>(widget) || qobject_cast<QGroupBox*>(widget) ||
        qobject_cast<QAbstractSlider*>(widget) || qobject_cast<QAbstractItemView*>(widget) ||
        qobject_cast<QAbstractSpinBox*>(widget))
        widget->setAttribute(Qt::WA_Hover);
}

// ---------------------------------------------------------------------------------------------
// Metrics and hints

int PelluxStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                             const QWidget* widget) const {
    // Metrics that are not listed here, and a slider-space request without slider options, are
    // answered by the base style.
    switch (metric) {
        case PM_ButtonMargin:
        case PM_ToolBarItemMargin:
            return 2;
        case PM_ButtonShiftHorizontal:
        case PM_ButtonShiftVertical:
        case PM_TabBarTabOverlap:
        case PM_TabBarTabHSpace:
        case PM_TabBarBaseHeight:
        case PM_TabBarBaseOverlap:
        case PM_TabBarTabShiftHorizontal:
        case PM_TabBarTabShiftVertical:
            // With zero button shift, a pressed button's label does not move. The tab overlaps and
            // spacings are zero so tabs sit flush.
            return 0;
        case PM_MaximumDragDistance:
            // A value of -1 turns off Qt's snap-back: dragging a scroll bar or slider keeps
            // working however far the pointer strays from it.
            return -1;
        case PM_ScrollBarExtent:
        case PM_SliderThickness:
        case PM_SliderControlThickness:
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
            // Scroll bar thickness, slider thickness and check and radio indicators all share 16
            // pixels.
            return 16;
        case PM_ScrollBarSliderMin:
        case PM_SliderLength:
            // The least scroll bar handle length and the slider handle length are both 24.
            return 24;
        case PM_SliderSpaceAvailable:
            // The free travel equals the span that subControlRect places the handle over, so
            // value-to-pixel and pixel-to-value mapping agree. A 200-wide slider gives 200 - 24 -
            // 2 = 174.
            if (const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
                const int extent = slider->orientation == Qt::Horizontal ? slider->rect.width()
                                                                         : slider->rect.height();
                return extent - pixelMetric(PM_SliderLength, option, widget) - 2;
            }
            break;
        case PM_ToolBarIconSize:
        case PM_SmallIconSize:
        case PM_ButtonIconSize:
            // Toolbar, small and button icons are 28 pixels; large and message box icons are 36.
            return 28;
        case PM_LargeIconSize:
        case PM_MessageBoxIconSize:
            return 36;
        default:
            break;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

int PelluxStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                           QStyleHintReturn* returnData) const {
    switch (hint) {
        // Disabled text is drawn flat in its disabled colour, without the etched shadow.
        case SH_EtchDisabledText:
            return 0;
        case SH_TabBar_Alignment:
            // Tabs start at the left of the bar, whatever the base style prefers.
            return Qt::AlignLeft;
        case SH_Slider_AbsoluteSetButtons:
            // A middle-button press on a slider sets its value at the pointer.
            return Qt::MiddleButton;
        default:
            return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

QSize PelluxStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                    const QSize& size, const QWidget* widget) const {
    if (type == CT_PushButton) {
        // The plain size of the button's contents, without the Windows style's minimum width.
        QSize result = size;
        // Each side grows by the button margin plus two frame widths. With a frame width of 2,
        // contents of 60 by 20 become 66 by 26 before the extras below.
        const int grow = pixelMetric(PM_ButtonMargin, option, widget) +
                         pixelMetric(PM_DefaultFrameWidth, option, widget) * 2;
        result += QSize(grow, grow);
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        // Auto-default buttons reserve room for the default indicator in both directions.
        if (button && (button->features & QStyleOptionButton::AutoDefaultButton)) {
            const int indicator = pixelMetric(PM_ButtonDefaultIndicator, option, widget) * 2;
            result += QSize(indicator, indicator);
        }
        // Six extra pixels of width go on every push button.
        return result + QSize(6, 0);
    }
    QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
    if (type == CT_MenuItem) {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        // Submenu items get four more pixels, for the arrow that drawMenuItem draws at their
        // right.
        if (item && item->menuItemType == QStyleOptionMenuItem::SubMenu) result.rwidth() += 4;
    }
    return result;
}

QRect PelluxStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                  SubControl subControl, const QWidget* widget) const {
    QRect rect = QProxyStyle::subControlRect(control, option, subControl, widget);
    // The scroll bar handle is inset one pixel on every side, so the sunken groove shows as a rim
    // around it.
    if (control == CC_ScrollBar && subControl == SC_ScrollBarSlider)
        return rect.adjusted(1, 1, -1, -1);
    // A horizontal handle is placed by this code and not by the base style. Tracing a 200-wide
    // slider from 0 to 100 at 50: the span is 199 - 24 - 1 = 174 and the position is 87, so the
    // handle starts 88 pixels in. It is 24 wide, and its height is the thickness minus 2, which is
    // 14.
    if (control == CC_Slider && subControl == SC_SliderHandle) {
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (slider && slider->orientation == Qt::Horizontal) {
            const int length = pixelMetric(PM_SliderLength, option, widget);
            const int thickness = pixelMetric(PM_SliderControlThickness, option, widget);
            const int span = (slider->rect.width() - 1) - length - 1;
            const int position = sliderPositionFromValue(
                slider->minimum, slider->maximum, slider->sliderPosition, span, slider->upsideDown);
            rect = QRect(slider->rect.left() + position + 1, slider->rect.top() + 1, length,
                         thickness - 2);
            // In right-to-left layouts visualRect mirrors the handle, so its position counts from
            // the right edge.
            return visualRect(slider->direction, slider->rect, rect);
        }
    }
    if (control == CC_Slider && subControl == SC_SliderGroove) {
        // The handle travels from one pixel inside the left edge to one inside the right: the
        // groove Qt maps the pointer over must be that span, or a press and a move of the
        // handle land a step away from where the user holds it.
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
        // Vertical sliders keep the base style's groove. For a 200-wide horizontal slider the
        // groove is 198 wide, starting one pixel in.
        if (slider && slider->orientation == Qt::Horizontal)
            rect =
                QRect(slider->rect.left() + 1, rect.top(), slider->rect.width() - 2, rect.height());
    }
    return rect;
}

QRect PelluxStyle::subElementRect(SubElement element, const QStyleOption* option,
                                  const QWidget* widget) const {
    QRect rect = QProxyStyle::subElementRect(element, option, widget);
    const auto* frame = qstyleoption_cast<const QStyleOptionTabWidgetFrame*>(option);
    // Only options that describe a tab widget frame are changed; every other element keeps the
    // base rectangle.
    if (!frame) return rect;
    switch (element) {
        case SE_TabWidgetTabBar:
            // The tab bar spans the whole widget, however few its tabs.
            if (widget) rect.setRight(rect.left() + widget->width() - 1);
            return rect;
        case SE_TabWidgetTabPane:
        case SE_TabWidgetTabContents: {
            // The pane fills the whole widget below the tab bar, since PE_FrameTabWidget draws no
            // frame. The tab bar's height is used as the pane's top y coordinate, so a 24-pixel
            // bar starts the pane at y = 24.
            QRect whole = option->rect;
            whole.setTop(frame->tabBarSize.height());
            return whole;
        }
        default:
            return rect;
    }
}

QIcon PelluxStyle::standardIcon(StandardPixmap pixmap, const QStyleOption* option,
                                const QWidget* widget) const {
    // The four message box pixmaps come from this style's own images; every other standard icon
    // comes from the base style.
    switch (pixmap) {
        case SP_MessageBoxInformation:
            return messageIcon(InformationIcon);
        case SP_MessageBoxWarning:
            return messageIcon(WarningIcon);
        case SP_MessageBoxCritical:
            return messageIcon(CriticalIcon);
        case SP_MessageBoxQuestion:
            return messageIcon(QuestionIcon);
        default:
            return QProxyStyle::standardIcon(pixmap, option, widget);
    }
}

QIcon PelluxStyle::messageIcon(MessageIcon which) const {
    // messageIcons_ is written from a const method. The first request loads the image through
    // glowIcon, and later requests return the cached icon. A null result is tried again on the
    // next call.
    QIcon& icon = messageIcons_[which];
    if (icon.isNull()) icon = glowIcon(QImage(QString::fromLatin1(kMessageIconFiles[which])));
    return icon;
}

// ---------------------------------------------------------------------------------------------
// Shading helpers

std::pair<QColor, QColor> PelluxStyle::buttonColors(const QStyleOption& option,
                                                    bool highlight) const {
    // A pressed control is lightened before a hovered one, so a pressed button under the pointer
    // gets both. With a 200 face and a factor of 180, the colours start at 200 and 111. Pressing
    // multiplies both by 1.5, and anything past 255 saturates to white. Hover is ignored on
    // disabled controls.
    const QPalette::ColorGroup group = groupOf(option);
    QColor top = option.palette.color(group, highlight ? QPalette::Highlight : QPalette::Button);
    QColor bottom = top.darker(shadeFactor_);
    if (option.state & State_Sunken) {
        top = top.lighter(150);
        bottom = bottom.lighter(150);
    }
    if ((option.state & State_Enabled) && (option.state & State_MouseOver)) {
        top = top.lighter(120);
        bottom = bottom.lighter(120);
    }
    return {top, bottom};
}

// The outline has two straight sides joined by round ends. Each end is a polyline through four
// points at 36-degree steps, so the half circle becomes five segments, and the straight lines
// supply the 90 and -90 degree end points.
QPainterPath PelluxStyle::capsule(const QRect& rect, Qt::Orientation orientation) {
    // Angles in single-precision degrees-to-radians, as the outline has always been drawn.
    const float pi = 3.14159265358979f;
    auto radians = [pi](int degrees) { return double(float(degrees) * pi / 180.0f); };
    const int left = rect.left(), top = rect.top(), right = rect.right(), bottom = rect.bottom();
    QPainterPath path;
    if (orientation == Qt::Horizontal) {
        // For a rectangle 100 by 16 at the origin, r = 7 and cy = 8. The top runs from x = 7 to 92
        // at y = 1, and the caps centre on x = 92 and x = 7.
        const int r = (bottom - top) / 2;
        const int cy = (top + bottom + 1) / 2;
        path.moveTo(left + r, top + 1);
        path.lineTo(right - r, top + 1);
        // The right cap passes 54, 18, -18 and -54 degrees. y subtracts the sine because screen y
        // grows downward, so positive angles lie above the centre.
        for (int i = 1; i <= 4; ++i) {
            const double a = radians(90 - i * 36);
            path.lineTo(right - r + r * std::cos(a), cy - r * std::sin(a));
        }
        path.lineTo(right - r, bottom);
        path.lineTo(left + r, bottom);
        // The left cap continues through 234, 198, 162 and 126 degrees, from the bottom edge back
        // up to the top.
        for (int i = 1; i <= 4; ++i) {
            const double a = radians(270 - i * 36);
            path.lineTo(left + r + r * std::cos(a), cy - r * std::sin(a));
        }
        path.lineTo(left + r, top + 1);
    } else {
        // The vertical form puts the radius across the width and draws the bottom cap first, at
        // -36 to -144 degrees, then the top cap at 144 to 36 degrees.
        const int r = (right - left) / 2;
        const int cx = (left + right + 1) / 2;
        path.moveTo(right, top + r);
        path.lineTo(right, bottom - r);
        for (int i = 1; i <= 4; ++i) {
            const double a = radians(-i * 36);
            path.lineTo(cx + r * std::cos(a), bottom - r - r * std::sin(a));
        }
        path.lineTo(left + 1, bottom - r);
        path.lineTo(left + 1, top + r);
        for (int i = 1; i <= 4; ++i) {
            const double a = radians(180 - i * 36);
            path.lineTo(cx + r * std::cos(a), top + r - r * std::sin(a));
        }
        path.lineTo(right, top + r);
    }
    path.closeSubpath();
    return path;
}

void PelluxStyle::drawSunkenFill(const QStyleOption& option, QPainter* painter, const QRect& rect,
                                 int darken, Qt::Orientation outline,
                                 Qt::Orientation shading) const {
    // The sunken fill starts darkest and ends brighter than the face, which reads as a hollow.
    // With a 79 face and darken 150, the base is about 53 and the shade about 29. The stops then
    // run from about 15 through 29 and 53 to 79.
    const QColor base = option.palette.color(groupOf(option), QPalette::Button).darker(darken);
    const QColor shade = base.darker(shadeFactor_);
    QLinearGradient gradient = gradientOver(rect, shading);
    gradient.setColorAt(0, shade.darker(200));
    gradient.setColorAt(0.1, shade);
    gradient.setColorAt(0.9, base);
    gradient.setColorAt(1, base.lighter(150));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(gradient);
    // The outline orientation chooses the capsule's shape, independently of the direction the
    // shading runs.
    painter->drawPath(capsule(rect, outline));
    painter->restore();
}

void PelluxStyle::drawRaisedFill(const QStyleOption& option, QPainter* painter, const QRect& rect,
                                 bool highlight, Qt::Orientation outline,
                                 Qt::Orientation shading) const {
    // The raised fill is the mirror of the sunken one: a lightened first edge and a darkened last
    // edge around the colours from buttonColors. highlight switches the face to the Highlight
    // role.
    const auto [top, bottom] = buttonColors(option, highlight);
    QLinearGradient gradient = gradientOver(rect, shading);
    gradient.setColorAt(0, top.lighter(150));
    gradient.setColorAt(0.1, top);
    gradient.setColorAt(0.9, bottom);
    gradient.setColorAt(1, bottom.darker(200));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(gradient);
    painter->drawPath(capsule(rect, outline));
    painter->restore();
}

void PelluxStyle::drawPanelFill(const QStyleOption& option, QPainter* painter, const QRect& rect,
                                Qt::Orientation gradientDirection) const {
    // A selected item is filled with its highlight colour. The plain rectangle with two stops
    // serves tab shapes, toolbars, the tab bar strip and scroll bar backgrounds.
    const auto [top, bottom] = buttonColors(option, option.state & State_Selected);
    QLinearGradient gradient = gradientOver(rect, gradientDirection);
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter->fillRect(rect, gradient);
}

void PelluxStyle::drawCommandPanel(const QStyleOption& option, QPainter* painter,
                                   bool highlight) const {
    const QRect& r = option.rect;
    const int left = r.left(), top = r.top(), right = r.right(), bottom = r.bottom();
    // The octagon cuts every corner by two pixels and leaves one pixel free at the left and top.
    // It is filled with a vertical gradient and outlined with the Shadow colour.
    const QPolygon outline({{left + 3, top + 1},
                            {right - 2, top + 1},
                            {right, top + 3},
                            {right, bottom - 2},
                            {right - 2, bottom},
                            {left + 3, bottom},
                            {left + 1, bottom - 2},
                            {left + 1, top + 3}});
    const auto [topColor, bottomColor] = buttonColors(option, highlight);
    QLinearGradient gradient(r.topLeft(), r.bottomLeft());
    gradient.setColorAt(0, topColor);
    gradient.setColorAt(1, bottomColor);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(option.palette.color(groupOf(option), QPalette::Shadow));
    painter->setBrush(gradient);
    painter->drawPolygon(outline);
    painter->restore();
}

void PelluxStyle::drawCheckMark(const QStyleOption& option, QPainter* painter) const {
    // Seven strokes, each three pixels tall, are drawn at fixed offsets from the rectangle's
    // corner and are not scaled to its size. They stay inside the 16-pixel indicator that
    // pixelMetric gives.
    static const int kMark[7][2] = {{5, 7}, {6, 8}, {7, 9}, {8, 8}, {9, 7}, {10, 6}, {11, 5}};
    const int left = option.rect.left(), top = option.rect.top();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(option.palette.color(groupOf(option), QPalette::ButtonText));
    for (const auto& p : kMark)
        painter->drawLine(left + p[0], top + p[1], left + p[0], top + p[1] + 2);
    painter->restore();
}

void PelluxStyle::drawArrow(PrimitiveElement element, const QStyleOption& option,
                            QPainter* painter) const {
    QPolygon chevron;
    switch (element) {
        case PE_IndicatorArrowUp:
            // Each chevron is an open polyline, 9 by 4 for up and down and 4 by 9 for left and
            // right. Any element that is not listed falls to the right-pointing one.
            chevron = QPolygon({{0, 3}, {4, 0}, {5, 0}, {9, 3}});
            break;
        case PE_IndicatorArrowDown:
            chevron = QPolygon({{0, 0}, {4, 3}, {5, 3}, {9, 0}});
            break;
        case PE_IndicatorArrowLeft:
            chevron = QPolygon({{3, 0}, {0, 4}, {0, 5}, {3, 9}});
            break;
        default:
            chevron = QPolygon({{0, 0}, {3, 4}, {3, 5}, {0, 9}});
            break;
    }
    const bool across = element == PE_IndicatorArrowUp || element == PE_IndicatorArrowDown;
    const int width = across ? 9 : 4, height = across ? 4 : 9;
    const QRect& r = option.rect;
    // The chevron is centred and then moved one pixel further. In a 16-pixel square, an up arrow
    // starts at (16 - 9) / 2 + 1 = 4 across and (16 - 4) / 2 + 1 = 7 down.
    chevron.translate(r.left() + (r.width() - width) / 2 + 1,
                      r.top() + (r.height() - height) / 2 + 1);
    QPainterPath path;
    path.addPolygon(chevron);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // A 2-pixel WindowText pen with no brush draws the chevron as a stroke. Combo boxes get their
    // dark arrows from their dark WindowText.
    painter->setPen(QPen(option.palette.color(groupOf(option), QPalette::WindowText), 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
    painter->restore();
}

void PelluxStyle::drawLineEditPanel(const QStyleOption& option, QPainter* painter,
                                    const QWidget* widget, int darken, bool isLineEdit) const {
    const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(&option);
    // A field with a zero line width paints its parent's window colour and no sunken panel.
    // Without a parent it paints nothing; without a widget it uses the option's own window colour.
    if (frame && frame->lineWidth == 0) {
        // A frameless field melts into what holds it.
        if (widget) {
            const QWidget* parent = widget->parentWidget();
            if (!parent) return;
            // A line edit inside a spin box paints nothing here, because drawSpinBox has already
            // drawn the spin box's framed panel behind it.
            if (isLineEdit && qobject_cast<const QAbstractSpinBox*>(parent)) return;
            painter->fillRect(option.rect, parent->palette().color(QPalette::Window));
        } else {
            painter->fillRect(option.rect, option.palette.color(QPalette::Window));
        }
        return;
    }
    // A framed field is a horizontal capsule shaded from top to bottom, with darken taken from the
    // caller.
    drawSunkenFill(option, painter, option.rect, darken, Qt::Horizontal, Qt::Vertical);
}

// ---------------------------------------------------------------------------------------------
// Primitive elements

void PelluxStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                QPainter* painter, const QWidget* widget) const {
    switch (element) {
        case PE_PanelButtonCommand:
            drawCommandPanel(*option, painter, false);
            return;
        case PE_IndicatorCheckBox: {
            // A checked box draws its face in the highlight colour and puts the mark on top.
            const bool on = option->state & State_On;
            drawCommandPanel(*option, painter, on);
            if (on) drawCheckMark(*option, painter);
            return;
        }
        case PE_IndicatorArrowUp:
        case PE_IndicatorArrowDown:
        case PE_IndicatorArrowLeft:
        case PE_IndicatorArrowRight:
            drawArrow(element, *option, painter);
            return;
        case PE_PanelLineEdit:
            drawLineEditPanel(*option, painter, widget, 150, true);
            return;
        case PE_FrameStatusBarItem:
            // Status bar items use a lighter sunken fill than line edits: darken 110 against 150.
            drawLineEditPanel(*option, painter, widget, 110, false);
            return;
        case PE_FrameTabWidget:
        case PE_PanelButtonTool:
            // Tab widgets have no frame; tool buttons show only their icon and text.
            return;
        case PE_FrameTabBarBase:
            if (const auto* base = qstyleoption_cast<const QStyleOptionTabBarBase*>(option)) {
                // The strip keeps only the enabled flag, so it never lights up or shows as
                // pressed. It fills the bar from the tabs' right end across the rest of the
                // widget: in a 300-wide widget with 120 pixels of tabs, it starts at x = 119 and
                // is 180 wide.
                QStyleOption strip = *option;
                strip.state &= State_Enabled;
                const int widgetWidth = widget ? widget->width() : option->rect.width();
                const QRect rect(base->tabBarRect.right(), option->rect.top(),
                                 widgetWidth - base->tabBarRect.width(), option->rect.height());
                drawPanelFill(strip, painter, rect);
            }
            return;
        case PE_PanelToolBar: {
            QStyleOption bar = *option;
            // Hover is dropped, so a toolbar never lightens under the pointer, while pressed and
            // selected states still shade it.
            bar.state &= (State_Enabled | State_Sunken | State_Selected);
            drawPanelFill(bar, painter, option->rect);
            return;
        }
        default:
            QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

// ---------------------------------------------------------------------------------------------
// Control elements

void PelluxStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
    switch (element) {
        case CE_TabBarTabShape:
            // The pressed state is removed so that clicking a tab does not lighten it. The
            // selected tab is still highlighted through drawPanelFill.
            if (qstyleoption_cast<const QStyleOptionTab*>(option)) {
                QStyleOption tab = *option;
                tab.state &= ~State_Sunken;
                drawPanelFill(tab, painter, option->rect);
                return;
            }
            break;
        case CE_HeaderSection: {
            // A pressed header section takes the highlight colour. A Shadow line at its right edge
            // separates it from the next section.
            const auto [top, bottom] = buttonColors(*option, option->state & State_Sunken);
            QLinearGradient gradient(option->rect.topLeft(), option->rect.bottomLeft());
            gradient.setColorAt(0, top);
            gradient.setColorAt(1, bottom);
            painter->fillRect(option->rect, gradient);
            painter->save();
            painter->setPen(option->palette.color(QPalette::Shadow));
            painter->drawLine(option->rect.topRight(), option->rect.bottomRight());
            painter->restore();
            return;
        }
        case CE_DockWidgetTitle:
            if (const auto* dock = qstyleoption_cast<const QStyleOptionDockWidget*>(option)) {
                // Hover is removed so the title bar keeps one shade.
                QStyleOption plain = *option;
                plain.state &= ~State_MouseOver;
                const auto [top, bottom] = buttonColors(plain, false);
                QLinearGradient gradient(option->rect.topLeft(), option->rect.bottomLeft());
                gradient.setColorAt(0, top);
                gradient.setColorAt(1, bottom);
                painter->fillRect(option->rect, gradient);
                if (!dock->title.isEmpty()) {
                    // The title is inset by the font's descent plus one on each side: a descent of
                    // 3 leaves 4 pixels.
                    const int inset = painter->fontMetrics().descent() + 1;
                    const QRect textRect = option->rect.adjusted(inset, 1, -inset, -1);
                    drawItemText(painter, textRect, Qt::AlignLeft | Qt::AlignVCenter,
                                 option->palette, option->state & State_Enabled, dock->title,
                                 QPalette::WindowText);
                }
                return;
            }
            break;
        case CE_ToolBar:
            // Toolbars are drawn through the primitive so both paths share one fill.
            drawPrimitive(PE_PanelToolBar, option, painter, widget);
            return;
        case CE_MenuItem:
            if (qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
                drawMenuItem(*option, painter, widget);
                return;
            }
            break;
        default:
            break;
    }
    // Options of an unexpected type, and every element not handled above, go to the base style.
    QProxyStyle::drawControl(element, option, painter, widget);
}

void PelluxStyle::drawMenuItem(const QStyleOption& option, QPainter* painter,
                               const QWidget* widget) const {
    // The Windows style's menu item layout, in this style's colours.
    const auto& item = *qstyleoption_cast<const QStyleOptionMenuItem*>(&option);
    const int itemFrame = 2, itemHMargin = 3, itemVMargin = 2, rightBorder = 15, arrowHMargin = 6;
    const QRect& r = option.rect;
    const QPalette& palette = option.palette;
    if (item.menuItemType == QStyleOptionMenuItem::Separator) {
        // A separator is a Dark line with a Light line one pixel below it, across the middle of
        // the item.
        const int y = r.top() + r.height() / 2 - 1;
        painter->save();
        painter->setPen(palette.color(QPalette::Dark));
        painter->drawLine(r.left(), y, r.left() + r.width(), y);
        painter->setPen(palette.color(QPalette::Light));
        painter->drawLine(r.left(), y + 1, r.left() + r.width(), y + 1);
        painter->restore();
        return;
    }
    const bool disabled = !(option.state & State_Enabled);
    const bool selected = option.state & State_Selected;
    const bool checked = item.checkType != QStyleOptionMenuItem::NotCheckable && item.checked;
    painter->fillRect(r, palette.brush(selected ? QPalette::Highlight : QPalette::Button));

    // The check column is as wide as the widest icon in the menu, but at least 20 pixels.
    const int checkColumn = qMax(item.maxIconWidth, 20);
    const QRect checkRect =
        visualRect(option.direction, r, QRect(r.left(), r.top(), checkColumn, r.height()));
    // A checked item shows a small sunken capsule, two pixels inside its check column.
    if (checked) {
        QStyleOption frame = option;
        frame.rect = checkRect.adjusted(2, 2, -2, -2);
        frame.state = (option.state & State_Enabled) | State_Sunken;
        drawSunkenFill(frame, painter, frame.rect, 110, Qt::Horizontal, Qt::Vertical);
    }
    if (!item.icon.isNull()) {
        const QIcon::Mode mode = disabled   ? QIcon::Disabled
                                 : selected ? QIcon::Active
                                            : QIcon::Normal;
        const int extent = pixelMetric(PM_SmallIconSize, &option, widget);
        const QPixmap pixmap =
            item.icon.pixmap(QSize(extent, extent), painter->device()->devicePixelRatio(), mode,
                             checked ? QIcon::On : QIcon::Off);
        // The pixmap is centred by its device-independent size, so a high-density pixmap lands
        // where a normal one would.
        QRect pixmapRect(QPoint(), pixmap.deviceIndependentSize().toSize());
        pixmapRect.moveCenter(checkRect.center());
        painter->drawPixmap(pixmapRect.topLeft(), pixmap);
    } else if (checked) {
        QStyleOption mark = option;
        mark.rect = checkRect;
        if (selected)
            mark.palette.setColor(QPalette::ButtonText, palette.color(QPalette::HighlightedText));
        // A checked item without an icon gets the base check mark through proxy(), drawn in the
        // highlighted text colour while selected.
        proxy()->drawPrimitive(PE_IndicatorMenuCheckMark, &mark, painter, widget);
    }

    const QColor textColor = disabled   ? palette.color(QPalette::Text)
                             : selected ? palette.color(QPalette::HighlightedText)
                                        : palette.color(QPalette::ButtonText);
    // The text starts past the frame, the check column and the margin: with a 20-pixel column that
    // is 25 pixels in. Its width leaves out the right border and the reserved shortcut width.
    const int xm = itemFrame + checkColumn + itemHMargin;
    const QRect textRect(r.left() + xm, r.top() + itemVMargin,
                         r.width() - xm - rightBorder - item.reservedShortcutWidth + 1,
                         r.height() - 2 * itemVMargin);
    int flags = Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextDontClip | Qt::TextSingleLine;
    // Mnemonics stay hidden when the style does not underline shortcuts.
    if (!proxy()->styleHint(SH_UnderlineShortcut, &option, widget)) flags |= Qt::TextHideMnemonic;
    QString text = item.text;
    QString shortcut;
    // A tab splits the label: what follows it is the shortcut, drawn right-aligned between the
    // text rectangle and the right border.
    if (const int tab = text.indexOf(QLatin1Char('\t')); tab >= 0) {
        shortcut = text.mid(tab + 1);
        text = text.left(tab);
    }
    painter->save();
    QFont font = item.font;
    // The menu's default item is drawn bold.
    if (item.menuItemType == QStyleOptionMenuItem::DefaultItem) font.setWeight(QFont::Bold);
    painter->setFont(font);
    auto drawTexts = [&](const QColor& color, int offset) {
        painter->setPen(color);
        const QRect shifted = textRect.translated(offset, offset);
        if (!shortcut.isEmpty()) {
            const QRect shortcutRect(shifted.topRight(),
                                     QPoint(r.right() - rightBorder, shifted.bottom()));
            painter->drawText(visualRect(option.direction, r, shortcutRect), flags | Qt::AlignRight,
                              shortcut);
        }
        painter->drawText(visualRect(option.direction, r, shifted), flags | Qt::AlignLeft, text);
    };
    // A disabled item that is not selected first gets a Light copy one pixel down and right, which
    // gives its text an etched look.
    if (disabled && !selected) drawTexts(palette.color(QPalette::Light), 1);
    drawTexts(textColor, 0);
    painter->restore();

    if (item.menuItemType == QStyleOptionMenuItem::SubMenu) {
        // The submenu arrow is a square half the item's inner height. A 24-pixel item gives 10,
        // placed 18 pixels from the right edge.
        const int dim = (r.height() - 2 * itemFrame) / 2;
        const int x = r.left() + r.width() - arrowHMargin - itemFrame - dim;
        QStyleOption arrow = option;
        arrow.rect =
            visualRect(option.direction, r, QRect(x, r.top() + r.height() / 2 - dim / 2, dim, dim));
        // A disabled item's arrow state lacks State_Enabled, so groupOf picks the disabled
        // colours.
        arrow.state = disabled ? State_None : State_Enabled;
        if (selected)
            arrow.palette.setColor(QPalette::WindowText, palette.color(QPalette::HighlightedText));
        drawArrow(
            option.direction == Qt::RightToLeft ? PE_IndicatorArrowLeft : PE_IndicatorArrowRight,
            arrow, painter);
    }
}

// ---------------------------------------------------------------------------------------------
// Complex controls

void PelluxStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                     QPainter* painter, const QWidget* widget) const {
    // Each case checks the option type before calling its helper. The helpers dereference their
    // casts without checking, so they may only be called after that check.
    switch (control) {
        case CC_ScrollBar:
            if (qstyleoption_cast<const QStyleOptionSlider*>(option)) {
                drawScrollBar(*option, painter, widget);
                return;
            }
            break;
        case CC_Slider:
            if (qstyleoption_cast<const QStyleOptionSlider*>(option)) {
                drawSlider(*option, painter, widget);
                return;
            }
            break;
        case CC_ComboBox:
            if (qstyleoption_cast<const QStyleOptionComboBox*>(option)) {
                drawComboBox(*option, painter, widget);
                return;
            }
            break;
        case CC_SpinBox:
            if (qstyleoption_cast<const QStyleOptionSpinBox*>(option)) {
                drawSpinBox(*option, painter, widget);
                return;
            }
            break;
        default:
            break;
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

void PelluxStyle::drawScrollBar(const QStyleOptionComplex& option, QPainter* painter,
                                const QWidget* widget) const {
    const auto& bar = *qstyleoption_cast<const QStyleOptionSlider*>(&option);
    const Qt::Orientation orientation = bar.orientation;
    painter->save();
    // The background, arrows, groove and handle are painted in that order, each over the last.
    drawPanelFill(option, painter, option.rect, gradientFor(orientation));
    painter->setPen(option.palette.color(QPalette::Shadow));
    auto arrowIn = [&](SubControl part, PrimitiveElement arrow) {
        // Arrows are drawn only for parts the option asks for and that have a non-empty rectangle.
        if (!(option.subControls & part)) return;
        const QRect rect = subControlRect(CC_ScrollBar, &option, part, widget);
        if (rect.isEmpty()) return;
        QStyleOption arrowOption = option;
        arrowOption.rect = rect;
        drawArrow(arrow, arrowOption, painter);
    };
    const bool vertical = orientation == Qt::Vertical;
    arrowIn(SC_ScrollBarSubLine, vertical ? PE_IndicatorArrowUp : PE_IndicatorArrowLeft);
    arrowIn(SC_ScrollBarAddLine, vertical ? PE_IndicatorArrowDown : PE_IndicatorArrowRight);
    if (option.subControls & SC_ScrollBarGroove) {
        const QRect groove = subControlRect(CC_ScrollBar, &option, SC_ScrollBarGroove, widget);
        drawSunkenFill(option, painter, groove, 150, orientation, gradientFor(orientation));
    }
    if (option.subControls & SC_ScrollBarSlider) {
        const QRect slider = subControlRect(CC_ScrollBar, &option, SC_ScrollBarSlider, widget);
        // The handle is highlighted while it is the active part.
        drawRaisedFill(option, painter, slider, option.activeSubControls & SC_ScrollBarSlider,
                       orientation, gradientFor(orientation));
    }
    painter->restore();
}

void PelluxStyle::drawSlider(const QStyleOptionComplex& option, QPainter* painter,
                             const QWidget* widget) const {
    const auto& slider = *qstyleoption_cast<const QStyleOptionSlider*>(&option);
    // Sliders shade top to bottom whatever their orientation.
    if (option.subControls & SC_SliderGroove) {
        const QRect groove = subControlRect(CC_Slider, &option, SC_SliderGroove, widget);
        drawSunkenFill(option, painter, groove, 150, slider.orientation, Qt::Vertical);
        // Only widgets that inherit CustomSlider supply a ramp kind, through their backgroundStyle
        // property. A value of 0, or one with only the mirror flag set, draws no ramp.
        const int background = widget && widget->inherits("CustomSlider")
                                   ? widget->property("backgroundStyle").toInt()
                                   : 0;
        if (!groove.isEmpty() && (background & ~kMirroredRamp) != 0)
            drawSliderRamp(option, painter, groove, background, slider.orientation);
    }
    if (option.subControls & SC_SliderHandle) {
        const QRect handle = subControlRect(CC_Slider, &option, SC_SliderHandle, widget);
        // The handle lights up while it is the active part: pressed, or under the pointer.
        const bool active = option.activeSubControls & SC_SliderHandle;
        drawRaisedFill(option, painter, handle, active, slider.orientation, Qt::Vertical);
    }
}

void PelluxStyle::drawSliderRamp(const QStyleOption& option, QPainter* painter, const QRect& groove,
                                 int background, Qt::Orientation orientation) const {
    const bool mirrored = background & kMirroredRamp;
    const bool disabled = !(option.state & State_Enabled);
    // Ramp colours are drawn at 45 percent opacity so the groove's shading shows through, and they
    // are darkened further when the slider is disabled.
    auto shaded = [disabled](QColor color) {
        color.setAlphaF(0.45f);
        return disabled ? color.darker(200) : color;
    };
    // The gradient runs from the groove's left edge to its right, and shifts slightly with y
    // because its end point lies at the bottom.
    QLinearGradient ramp(groove.left(), 0, groove.right(), groove.bottom());
    const int kind = background & ~kMirroredRamp;
    // This kind places eight stops at i/7 with hues i/7, where the last hue is 0 again, so the
    // ramp closes on the colour it started with.
    if (kind == 128) {
        for (int i = 0; i <= 7; ++i) {
            const float hue = i == 7 ? 0.0f : float(i) / 7.0f;
            const double at = double(i) / 7.0;
            ramp.setColorAt(mirrored ? 1.0 - at : at, shaded(QColor::fromHsvF(hue, 1.0f, 1.0f)));
        }
    } else {
        QColor start = Qt::black, end;
        // Each listed kind sets its end colour and some also set the start; the start defaults to
        // black.
        switch (kind) {
            case 1:
                end = Qt::red;
                break;
            case 2:
                end = Qt::green;
                break;
            case 4:
                end = Qt::blue;
                break;
            case 5:
                start = Qt::red;
                end = Qt::blue;
                break;
            case 7:
                end = Qt::white;
                break;
            case 18:
                start = Qt::green;
                end = Qt::magenta;
                break;
            case 24:
                start = Qt::cyan;
                end = Qt::magenta;
                break;
            case 36:
                start = Qt::blue;
                end = Qt::yellow;
                break;
            case 68:
                start = QColor(255, 128, 0);
                end = Qt::blue;
                break;
            default:
                // Any other ramp runs into the groove's own shade.
                end = option.palette.color(groupOf(option), QPalette::Button)
                          .darker(150)
                          .darker(shadeFactor_);
                break;
        }
        // Mirroring swaps the two ends, just as it reverses the stop positions in the hue ramp.
        ramp.setColorAt(mirrored ? 1 : 0, shaded(start));
        ramp.setColorAt(mirrored ? 0 : 1, shaded(end));
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(ramp);
    // The ramp is clipped to the groove's capsule, so it follows the groove's rounded ends.
    painter->drawPath(capsule(groove, orientation));
    painter->restore();
}

void PelluxStyle::drawComboBox(const QStyleOptionComplex& option, QPainter* painter,
                               const QWidget* widget) const {
    // The combo box is a command panel with a Shadow line at the arrow's left edge, and a down
    // arrow in the combo palette's dark WindowText.
    drawCommandPanel(option, painter, false);
    const QRect arrow = subControlRect(CC_ComboBox, &option, SC_ComboBoxArrow, widget);
    painter->save();
    painter->setPen(option.palette.color(QPalette::Shadow));
    painter->drawLine(arrow.left(), option.rect.top(), arrow.left(), option.rect.bottom());
    painter->restore();
    QStyleOption arrowOption = option;
    arrowOption.rect = arrow;
    drawArrow(PE_IndicatorArrowDown, arrowOption, painter);
}

void PelluxStyle::drawSpinBox(const QStyleOptionComplex& option, QPainter* painter,
                              const QWidget* widget) const {
    const auto& spin = *qstyleoption_cast<const QStyleOptionSpinBox*>(&option);
    if (spin.frame && (option.subControls & SC_SpinBoxFrame)) {
        QStyleOptionFrame frame;
        frame.QStyleOption::operator=(option);
        // The frame copy is given a line width of 1 so drawLineEditPanel takes its framed branch.
        // Zero would fill the box with its parent's colour instead.
        frame.lineWidth = 1;
        drawLineEditPanel(frame, painter, widget, 150, true);
    }
    // Each entry pairs a button part with the step flag that enables it and the two symbols it may
    // show.
    const struct {
        SubControl part;
        QAbstractSpinBox::StepEnabledFlag step;
        PrimitiveElement arrow, sign;
    } buttons[] = {
        {SC_SpinBoxUp, QAbstractSpinBox::StepUpEnabled, PE_IndicatorSpinUp, PE_IndicatorSpinPlus},
        {SC_SpinBoxDown, QAbstractSpinBox::StepDownEnabled, PE_IndicatorSpinDown,
         PE_IndicatorSpinMinus},
    };
    for (const auto& b : buttons) {
        if (!(option.subControls & b.part)) continue;
        QStyleOptionSpinBox copy = spin;
        // A button whose step is not enabled draws in the disabled group, so at the limit of its
        // range it greys out.
        if (!(spin.stepEnabled & b.step)) {
            copy.palette.setCurrentColorGroup(QPalette::Disabled);
            copy.state &= ~State_Enabled;
        }
        // A button shows as pressed only when it is the active part and the box is sunken;
        // otherwise it is forced raised.
        if (option.activeSubControls == b.part && (option.state & State_Sunken)) {
            copy.state |= State_Sunken | State_On;
        } else {
            copy.state |= State_Raised;
            copy.state &= ~State_Sunken;
        }
        copy.rect = subControlRect(CC_SpinBox, &option, b.part, widget);
        // The bevel comes straight from the Windows base style, while the symbol goes through
        // proxy() so that this style's overrides still apply.
        baseStyle()->drawPrimitive(PE_PanelButtonBevel, &copy, painter, widget);
        // The symbol is drawn 3 pixels in from the left edge and 4 from the right.
        copy.rect.adjust(3, 0, -4, 0);
        const bool plusMinus = spin.buttonSymbols == QAbstractSpinBox::PlusMinus;
        proxy()->drawPrimitive(plusMinus ? b.sign : b.arrow, &copy, painter, widget);
    }
}
