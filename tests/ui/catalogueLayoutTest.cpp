// Every filter of the shipped catalogue in the Parameters dock, at the width the dock opens at
// and at its least width: each editor lies whole inside the tree's viewport without sideways
// scrolling, a slider's handle is reached at both ends of its range, no two editors overlap, and
// at the least width every slider keeps its travel and shows its value; a list cuts its item short
// only where its column has no room for it, and the names of rows beside each other read apart
// however short they are cut. The same at a font half as large again. One application for the
// whole catalogue: no pixels are rendered, only geometry measured.

#include <QAbstractButton>
#include <QComboBox>
#include <QHeaderView>
#include <QMainWindow>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyleOptionSlider>
#include <QTest>
#include <functional>
#include <memory>
#include <string>

#include "pellux/effectRef.h"
#include "pellux/filter.h"
#include "pellux/globals.h"
#include "pellux/parameterModel.h"
#include "tests/ui/catalogueTest.h"
#include "ui/customSlider.h"
#include "ui/elidingComboBox.h"
#include "ui/paramDock.h"
#include "ui/parameterDelegate.h"
#include "ui/parameterView.h"
#include "ui/slider.h"
#include "ui/sliderLineEdit.h"

namespace vtest {
namespace {

class CatalogueLayoutTest : public CatalogueTest {
protected:
    void SetUp() override {
        CatalogueTest::SetUp();
        window = std::make_unique<QMainWindow>();
        window->setCentralWidget(new QWidget);
        dock = new ParamDock(window.get());
        window->addDockWidget(Qt::RightDockWidgetArea, dock);
        window->resize(1280, 800);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        Globals::instance()->parameterModel()->setEffect(EffectRef());
        effect = EffectPtr();
        window.reset();
        CatalogueTest::TearDown();
    }

    static void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }

    // The filter's effect at its defaults in the dock, every group of the tree open.
    void show(const FilterPtr& filter) {
        effect = effects->createEffect(filter->effectId());
        ASSERT_TRUE(effect);
        Globals::instance()->parameterModel()->setEffect(EffectRef(effect, filter));
        settle();
        dock->view()->expandAll();
        settle();
    }
    void dockWidth(int width) {
        window->resizeDocks({dock}, {width}, Qt::Horizontal);
        settle();
    }

    // The page the dock shows: the tree or an effect's own panel.
    QAbstractScrollArea* page() const {
        return qobject_cast<QAbstractScrollArea*>(dock->stack()->currentWidget());
    }

    // The handle's rectangle, in the slider's coordinates, at a position of its range.
    static QRect handleAt(const QSlider* slider, int position) {
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = slider->orientation();
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = position;
        option.sliderValue = position;
        return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle,
                                               slider);
    }
    // How far the handle moves from the slider's minimum to its maximum.
    static int travel(const QSlider* slider) {
        return handleAt(slider, slider->maximum()).left() -
               handleAt(slider, slider->minimum()).left();
    }

    // A rectangle of a widget in the coordinates of the page's viewport.
    QRect inViewport(const QWidget* widget, const QRect& rect) const {
        return QRect(widget->mapTo(page()->viewport(), rect.topLeft()), rect.size());
    }
    // Whether a rectangle lies within the viewport's width (rows above or below are reached by
    // scrolling down, which every tree does).
    bool acrossInside(const QRect& rect) const {
        return rect.left() >= 0 && rect.right() < page()->viewport()->width();
    }

    // The visible editors of the page by name: the tree's index widgets by their row's label,
    // or the sliders, lists and buttons of a panel by their class.
    QList<std::pair<std::string, QWidget*>> editors() const {
        QList<std::pair<std::string, QWidget*>> out;
        ParameterView* view = dock->view();
        if (page() == view) {
            ParameterModel* model = Globals::instance()->parameterModel();
            std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
                for (int row = 0; row < model->rowCount(parent); ++row) {
                    if (view->isRowHidden(row, parent)) continue;
                    const QModelIndex name = model->index(row, 0, parent);
                    if (QWidget* editor = view->indexWidget(name.siblingAtColumn(1)))
                        out.append({name.data().toString().toStdString(), editor});
                    walk(name);
                }
            };
            walk(QModelIndex());
            return out;
        }
        for (QWidget* child : page()->viewport()->findChildren<QWidget*>())
            if (child->isVisible() &&
                (qobject_cast<Slider*>(child) || qobject_cast<QComboBox*>(child) ||
                 qobject_cast<QAbstractButton*>(child)))
                out.append({child->metaObject()->className(), child});
        return out;
    }

    // The filter's editors at the dock's width now, against what every width must give.
    void checkEditors(const std::string& filter, bool least) {
        SCOPED_TRACE(filter + (least ? " at the least width" : " at the default width"));
        ASSERT_NE(page(), nullptr);
        EXPECT_EQ(page()->horizontalScrollBar()->maximum(), 0) << "scrolls sideways";
        QList<std::pair<QRect, std::string>> placed;
        for (const auto& [name, editor] : editors()) {
            const QRect whole = inViewport(editor, editor->rect());
            EXPECT_TRUE(acrossInside(whole))
                << name << " spans " << whole.left() << ".." << whole.right() << " of "
                << page()->viewport()->width();
            for (const auto& [other, otherName] : placed)
                EXPECT_FALSE(whole.intersects(other)) << name << " overlaps " << otherName;
            placed.append({whole, name});
            auto* slider = qobject_cast<Slider*>(editor);
            if (!slider) continue;
            const QSlider* bar = slider->slider();
            const QRect field = inViewport(slider->lineEdit(), slider->lineEdit()->rect());
            EXPECT_TRUE(acrossInside(field) && slider->lineEdit()->isVisible())
                << name << ": value field at " << field.left() << ".." << field.right();
            for (const int end : {bar->minimum(), bar->maximum()}) {
                const QRect handle = inViewport(bar, handleAt(bar, end));
                EXPECT_TRUE(acrossInside(handle)) << name << ": handle at " << end << " spans "
                                                  << handle.left() << ".." << handle.right();
            }
            if (least) {
                EXPECT_GE(travel(bar), CustomSlider::kMinimumTravel) << name;
            }
        }
        checkLists();
        checkLabels();
    }

    // A list cuts its item short only where its column has no room for the item.
    void checkLists() const {
        ParameterView* view = dock->view();
        if (page() != view) return;
        const int column = view->header()->sectionSize(1);
        for (const auto& [name, editor] : editors()) {
            auto* box = qobject_cast<ElidingComboBox*>(editor);
            if (!box || column < box->sizeHint().width()) continue;
            EXPECT_FALSE(box->isElided())
                << name << ": \"" << box->currentText().toStdString() << "\" cut in "
                << box->width() << " px of a column of " << column;
        }
    }

    // The names of the rows under one group, as the tree draws them, read apart.
    void checkLabels() const {
        ParameterView* view = dock->view();
        if (page() != view) return;
        const auto* delegate = dynamic_cast<const ParameterDelegate*>(view->itemDelegate());
        ASSERT_NE(delegate, nullptr);
        ParameterModel* model = Globals::instance()->parameterModel();
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
            QMap<QString, QString> shownAs;
            for (int row = 0; row < model->rowCount(parent); ++row) {
                if (view->isRowHidden(row, parent)) continue;
                const QModelIndex name = model->index(row, 0, parent);
                QStyleOptionViewItem option;
                option.initFrom(view);
                option.widget = view;
                option.font = view->font();
                option.rect = view->visualRect(name);
                const QString label = name.data().toString();
                const QString shown = delegate->shownLabel(option, name);
                EXPECT_LE(QFontMetrics(option.font).horizontalAdvance(shown), option.rect.width())
                    << label.toStdString() << " shown as " << shown.toStdString();
                if (shownAs.contains(shown) && shownAs.value(shown) != label)
                    ADD_FAILURE() << label.toStdString() << " and "
                                  << shownAs.value(shown).toStdString() << " both read "
                                  << shown.toStdString();
                shownAs.insert(shown, label);
                walk(name);
            }
        };
        walk(QModelIndex());
    }

    std::unique_ptr<QMainWindow> window;
    ParamDock* dock = nullptr;
    EffectPtr effect;
};

TEST_F(CatalogueLayoutTest, EveryFiltersEditorsFitTheDockAtItsDefaultAndLeastWidths) {
    ASSERT_EQ(filters->filters().size(), 85);
    for (const FilterPtr& filter : filters->filters()) {
        const std::string name = filter->name().toStdString();
        show(filter);
        dockWidth(dock->sizeHint().width());
        checkEditors(name, false);
        dockWidth(1);
        EXPECT_LE(dock->width(), dock->minimumSizeHint().width() + 1) << name;
        checkEditors(name, true);
    }
}

// The same at a font half as large again: set for the whole application before the dock shows
// a filter (a desktop set to large text), and given to the window while a filter's editors are
// on show.
TEST_F(CatalogueLayoutTest, EveryFiltersEditorsFitTheDockAtALargerFont) {
    const QFont usual = QApplication::font();
    QFont large = usual;
    large.setPointSizeF(usual.pointSizeF() * 1.5);
    for (const bool whileShown : {false, true}) {
        SCOPED_TRACE(whileShown ? "font given to the window on show" : "application font");
        if (!whileShown) QApplication::setFont(large);
        for (const FilterPtr& filter : filters->filters()) {
            const std::string name = filter->name().toStdString();
            show(filter);
            if (whileShown) {
                window->setFont(large);
                settle();
            }
            ASSERT_EQ(dock->view()->font().pointSizeF(), large.pointSizeF());
            dockWidth(dock->sizeHint().width());
            checkEditors(name, false);
            dockWidth(1);
            checkEditors(name, true);
            if (whileShown) window->setFont(QFont());
        }
        QApplication::setFont(usual);
    }
}

}  // namespace
}  // namespace vtest
