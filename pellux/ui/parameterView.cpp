#include "ui/parameterView.h"

#include <QHeaderView>
#include <QMouseEvent>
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
#include "ui/paramController.h"
#include "ui/parameterDelegate.h"

namespace {
const char* const kNameWidthKey = "parameters/nameWidth";
}

ParameterView::ParameterView() {
    ParameterItem::setControllerFactory(&ParamController::create);
    ParameterModel* model = Globals::instance()->parameterModel();
    connect(model, &ParameterModel::preBuild, this, &ParameterView::onEffect);
    setModel(model);
    setSelectionMode(QAbstractItemView::NoSelection);
    setItemDelegate(new ParameterDelegate(this));
    setUniformRowHeights(true);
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
    if (width.isValid() && ok) storedNameWidth_ = stored;
    // The rows of an effect chosen before the view existed arrive now.
    if (model->rowCount() > 0) onRowsInserted(QModelIndex(), 0, model->rowCount() - 1);
}

ParameterView::~ParameterView() {
    QSettings().setValue(QLatin1String(kNameWidthKey), header()->sectionSize(0));
}

QSize ParameterView::sizeHint() const {
    return QSize(300, 200);
}

ParameterModel* ParameterView::parameterModel() const {
    return qobject_cast<ParameterModel*>(model());
}

void ParameterView::applyNameWidth() {
    if (storedNameWidth_ < 0 || viewport()->width() <= 0) return;
    const int least = header()->minimumSectionSize();
    const int most = std::max(least, viewport()->width() - least);
    header()->resizeSection(0, std::clamp(storedNameWidth_, least, most));
    storedNameWidth_ = -1;
}

void ParameterView::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    if (isVisible()) applyNameWidth();
}

void ParameterView::onRowsInserted(const QModelIndex& parent, int first, int last) {
    ParameterModel* model = parameterModel();
    Q_ASSERT(model);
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
            controller->refresh();
            setIndexWidget(value, editor);
        }
    }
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
}

void ParameterView::onEndBuild() {
    // Shown again only where it is the page on show: behind an effect's own panel it stays
    // hidden.
    auto* stack = qobject_cast<QStackedWidget*>(parentWidget());
    if (!stack || stack->currentWidget() == this) show();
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
