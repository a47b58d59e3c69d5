#include "ui/parameterView.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QSettings>
#include <QStackedWidget>

#include "effectkit/plugin.h"
#include "pellux/globals.h"
#include "pellux/parameter.h"
#include "pellux/parameterItem.h"
#include "pellux/parameterModel.h"
#include "pellux/variationMgr.h"
#include "ui/dock.h"
#include "ui/dockMgr.h"
#include "ui/editorWheelFilter.h"
#include "ui/paramController.h"
#include "ui/parameterDelegate.h"

namespace {
const char* const kNameWidthKey = "parameters/nameWidth";
}

ParameterView::ParameterView() : wheelFilter_(new EditorWheelFilter(this)) {
    ParameterItem::setControllerFactory(&ParamController::create);
    ParameterModel* model = Globals::instance()->parameterModel();
    connect(model, &ParameterModel::preBuild, this, &ParameterView::onEffect);
    setModel(model);
    setSelectionMode(QAbstractItemView::NoSelection);
    setItemDelegate(new ParameterDelegate(this));
    // Editors differ in height (a slider, a file field with its button, a check box): each row
    // takes its editor's, so that none reaches into the next row.
    setUniformRowHeights(false);
    header()->setStretchLastSection(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(header(), &QHeaderView::sectionResized, this, &ParameterView::onSectionResized);
    connect(this, &QTreeView::expanded, this, &ParameterView::onExpanded);
    connect(this, &QTreeView::collapsed, this, &ParameterView::onCollapsed);
    connect(model, &QAbstractItemModel::dataChanged, this, &ParameterView::onDataChanged);
    connect(model, &ParameterModel::preBuild, this, &ParameterView::onPreBuild);
    connect(model, &ParameterModel::endBuild, this, &ParameterView::onEndBuild);
    connect(model, &QAbstractItemModel::rowsInserted, this, &ParameterView::onRowsInserted);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ParameterView::onSelection);
    const QVariant width = QSettings().value(QLatin1String(kNameWidthKey));
    bool ok = false;
    const int stored = width.toInt(&ok);
    if (width.isValid() && ok) userNameWidth_ = stored;
    // The rows of an effect chosen before the view existed arrive now.
    if (model->rowCount() > 0) onRowsInserted(QModelIndex(), 0, model->rowCount() - 1);
}

ParameterView::~ParameterView() {
    // Only a width the user chose is kept: the fitted one follows the effect shown.
    if (userResized_) QSettings().setValue(QLatin1String(kNameWidthKey), userNameWidth_);
}

QSize ParameterView::sizeHint() const {
    // Room by default for a name column of most labels beside a slider with its full travel
    // and value field, without scrolling sideways; more where the labels need it.
    return QSize(std::max(kDefaultWidth, widthFor(fittedNameWidth())), 200);
}

QSize ParameterView::minimumSizeHint() const {
    // However much the viewer asks of a small window, the editors keep room to work: a slider
    // squeezed to its handle's width has no travel, and a drag on it would jump to its minimum.
    return QSize(widthFor(leastNameWidth()), QTreeView::minimumSizeHint().height());
}

int ParameterView::widthFor(int nameWidth) const {
    // The vertical scroll bar is counted whether it shows or not, since opening a group may
    // bring it.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return nameWidth + editorMinimum_ + 2 * frameWidth() + bar;
}

int ParameterView::leastNameWidth() const {
    const int indent = indentation() * (deepest_ + (rootIsDecorated() ? 1 : 0));
    return indent + fontMetrics().horizontalAdvance(QLatin1Char('x')) * kLeastNameCharacters;
}

int ParameterView::fittedNameWidth() const {
    const int least = header()->minimumSectionSize();
    const int labels = labelWidth_ >= 0                     ? labelWidth_
                       : model() && model()->rowCount() > 0 ? sizeHintForColumn(0)
                                                            : 0;
    return std::clamp(labels, least, std::max(least, kNameWidthLimit));
}

ParameterModel* ParameterView::parameterModel() const {
    return qobject_cast<ParameterModel*>(model());
}

int ParameterView::nameRoom() const {
    return std::max(leastNameWidth(), viewport()->width() - editorMinimum_);
}

void ParameterView::fitNameColumn() {
    if (viewport()->width() <= 0) return;
    if (labelWidth_ < 0 && model() && model()->rowCount() > 0)
        labelWidth_ = std::max(0, sizeHintForColumn(0));
    int width = fittedNameWidth();
    if (userNameWidth_ >= 0)
        width = std::max(width, std::max(header()->minimumSectionSize(), userNameWidth_));
    width = std::min(width, nameRoom());
    const QScopedValueRollback<bool> fitting(fitting_, true);
    if (header()->sectionSize(0) != width) header()->resizeSection(0, width);
    fitValueColumn();
}

void ParameterView::fitValueColumn() {
    if (header()->count() < 2) return;
    const int width = std::max(editorMinimum_, viewport()->width() - header()->sectionSize(0));
    const QScopedValueRollback<bool> fitting(fitting_, true);
    if (header()->sectionSize(1) != width) header()->resizeSection(1, width);
}

void ParameterView::onSectionResized(int section, int, int newSize) {
    if (section != 0) return;
    if (!fitting_) {
        // Dragged by the user (or set from outside): that width is theirs from now on, as far
        // as the editors leave room for it.
        userNameWidth_ = newSize;
        userResized_ = true;
        if (viewport()->width() > 0 && newSize > nameRoom()) {
            const QScopedValueRollback<bool> fitting(fitting_, true);
            header()->resizeSection(0, nameRoom());
        }
    }
    fitValueColumn();
}

void ParameterView::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    if (isVisible()) fitNameColumn();
}

void ParameterView::onRowsInserted(const QModelIndex& parent, int first, int last) {
    ParameterModel* model = parameterModel();
    Q_ASSERT(model);
    int depth = 0;
    for (QModelIndex above = parent; above.isValid(); above = above.parent()) ++depth;
    deepest_ = std::max(deepest_, depth);
    for (int row = first; row <= last; ++row) {
        const QModelIndex value = model->index(row, 1, parent);
        if (!value.isValid()) continue;
        ParameterItem* item = model->itemFromIndex(value);
        ParamController* controller = item->controller();
        if (controller && !controller->widget()) {
            // Its editor went with an earlier view: this view gets a new one.
            item->dropController();
            controller = item->controller();
        }
        if (item->parameter()->type() == fx::ParamGroup && !parent.isValid())
            expand(model->index(row, 0, parent));
        setRowHidden(row, parent, item->isHidden());
        if (controller && controller->widget()) {
            QWidget* editor = controller->widget();
            editor->setFixedHeight(editor->sizeHint().height());
            // A width fixed by the editor counts as its least as well.
            const int least = std::max(editor->minimumSizeHint().width(), editor->minimumWidth());
            editorMinimum_ = std::max(editorMinimum_, least);
            controller->refresh();
            setIndexWidget(value, editor);
            wheelFilter_->watch(editor);
        }
    }
    labelWidth_ = -1;
    // Rows that arrive while the tree is on show may bring a wider editor: the names make room
    // at once. A rebuild fits the columns when it ends.
    if (isVisible())
        fitNameColumn();
    else
        fitValueColumn();
    updateGeometry();
}

void ParameterView::onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight) {
    ParameterModel* model = parameterModel();
    if (!model || !topLeft.isValid()) return;
    const QModelIndex parent = topLeft.parent();
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const QModelIndex value = model->index(row, 1, parent);
        ParameterItem* item = model->itemFromIndex(value);
        if (!item) continue;
        Parameter* parameter = item->parameter();
        if (!parameter->isChanged() && !parameter->isChangedByEffect()) continue;
        // Groups and custom values have no controller: only their marks are cleared.
        if (ParamController* controller = item->controller()) controller->refresh();
        parameter->clearChanged();
        // The module may hide or show parameters in reaction.
        setRowHidden(row, parent, item->isHidden());
    }
}

void ParameterView::onPreBuild() {
    hide();
    labelWidth_ = -1;
    editorMinimum_ = 0;
    deepest_ = 0;
}

void ParameterView::onEndBuild() {
    // Shown again only where it is the page on show: behind an effect's own panel it stays
    // hidden.
    auto* stack = qobject_cast<QStackedWidget*>(parentWidget());
    if (!stack || stack->currentWidget() == this) show();
    // The dock's least width follows the editors of the effect shown.
    updateGeometry();
    fitNameColumn();
}

void ParameterView::onExpanded(const QModelIndex& index) {
    model()->setData(index.siblingAtColumn(1), true, Qt::EditRole);
}

void ParameterView::onCollapsed(const QModelIndex& index) {
    model()->setData(index.siblingAtColumn(1), false, Qt::EditRole);
}

void ParameterView::onEffect() {
    const ParameterModel* model = parameterModel();
    const EffectRef& ref = model->currentEffect();
    if (!ref.effect || !ref.filter || ref.filter->presets().size() >= 2) return;
    if (const DockMgr* docks = DockMgr::instance())
        if (Dock* dock = docks->find(QStringLiteral("Parameters"))) dock->raise();
}

void ParameterView::mousePressEvent(QMouseEvent* event) {
    QTreeView::mousePressEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || index.column() != 0) return;
    QItemSelectionModel* selection = selectionModel();
    if (selection->isSelected(index)) {
        selection->select(index, QItemSelectionModel::Deselect);
        return;
    }
    QItemSelection current = selection->selection();
    QModelIndexList indexes = current.indexes();
    if (indexes.size() >= 2) {
        const QModelIndex last = indexes.last();
        current.merge(QItemSelection(last, last), QItemSelectionModel::Deselect);
    }
    current.merge(QItemSelection(index, index), QItemSelectionModel::Select);
    selection->select(current, QItemSelectionModel::ClearAndSelect);
}

void ParameterView::onSelection(const QItemSelection&, const QItemSelection&) {
    const ParameterModel* model = parameterModel();
    const QModelIndexList indexes = selectionModel()->selection().indexes();
    auto parameterAt = [&](int i) -> Parameter* {
        if (i >= indexes.size()) return nullptr;
        const ParameterItem* item = model->itemFromIndex(indexes.at(i));
        return item ? item->parameter() : nullptr;
    };
    if (VariationMgr* variations = VariationMgr::instance())
        variations->setParameters(parameterAt(0), parameterAt(1));
}
