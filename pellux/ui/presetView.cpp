#include "ui/presetView.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSignalBlocker>

#include "pellux/composition.h"
#include "pellux/filterMgr.h"
#include "pellux/globals.h"
#include "pellux/imageHandler.h"
#include "pellux/jobQueue.h"
#include "pellux/layer.h"
#include "pellux/parameterModel.h"
#include "pellux/setPresetCommand.h"
#include "pellux/uiMgr.h"
#include "pellux/undoMgr.h"
#include "ui/dock.h"
#include "ui/dockMgr.h"
#include "ui/paramDock.h"
#include "ui/proxyItem.h"

namespace {

// Sets a flag for the length of one event's handling.
class FlagScope {
public:
    FlagScope(bool& flag, bool on) : flag_(flag), old_(flag) { flag_ = on; }
    ~FlagScope() { flag_ = old_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
    bool old_;
};
}  // namespace

PresetView::PresetView(QWidget* parent) : ProxyView(parent) {
    if (UiMgr* ui = UiMgr::instance()) {
        connect(ui, &UiMgr::presetCreated, this, &PresetView::onPresetCreated);
        connect(ui, &UiMgr::effectSelected, this, &PresetView::onEffectSelected);
        connect(ui, &UiMgr::presetSelected, this, &PresetView::onPresetSelected);
    }
    if (Globals* globals = Globals::instance())
        if (ParameterModel* model = globals->parameterModel())
            connect(model, &ParameterModel::currentEffectChanged, this, &PresetView::onEffect);
    if (Composition* composition = Composition::instance())
        connect(composition, &Composition::layerActivated, this, &PresetView::onActiveLayer);
    if (FilterMgr* catalogue = FilterMgr::instance())
        connect(catalogue, &FilterMgr::reloaded, this, &PresetView::onCatalogueReloaded);
    connect(this, &QListWidget::currentItemChanged, this, &PresetView::onCurrentItem);
    connect(this, &QListWidget::itemClicked, this, &PresetView::onItemClicked);
    connect(this, &QListWidget::itemChanged, this, &PresetView::onItemChanged);
    connect(this, &QListWidget::itemEntered, this, &PresetView::onItemEntered);
    connect(this, &QListWidget::itemDoubleClicked, this, &PresetView::onItemDoubleClicked);
}

QSize PresetView::sizeHint() const {
    return QSize(250, 200);
}

QString PresetView::applicationName() const {
    if (const Globals* globals = Globals::instance()) return globals->applicationName();
    return QCoreApplication::applicationName();
}

void PresetView::setSearchText(const QString& text) {
    if (text == searchText_) return;
    searchText_ = text;
    applySearch();
}

void PresetView::applySearch() {
    // An invalid expression matches nothing, so every entry is hidden.
    const QRegularExpression expression(searchText_, QRegularExpression::CaseInsensitiveOption);
    for (int row = 0; row < count(); ++row) {
        const bool hide =
            !searchText_.isEmpty() &&
            (!expression.isValid() || !expression.match(item(row)->text()).hasMatch());
        setRowHidden(row, hide);
    }
}

ProxyItem* PresetView::addPresetItem(const PresetPtr& preset) {
    ProxyItem* entry = createItem(preset, observer_);
    const QSignalBlocker blocker(this);
    entry->setFlags(entry->flags() | Qt::ItemIsEditable);
    return entry;
}

void PresetView::onFilterSelected(const FilterPtr& filter) {
    if (filter.get() == filter_.get()) return;
    {
        const QSignalBlocker blocker(this);
        clear();
    }
    filter_ = filter;
    if (filter_)
        for (const PresetPtr& preset : filter_->presets()) addPresetItem(preset);
    applySearch();
}

void PresetView::selectQuietly(QListWidgetItem* entry) {
    const QSignalBlocker blocker(this);
    setCurrentItem(entry);
    viewport()->update();
}

void PresetView::onPresetSelected(const PresetPtr& preset) {
    const FilterMgr* catalogue = FilterMgr::instance();
    onFilterSelected(catalogue && preset ? catalogue->filter(preset) : FilterPtr());
    {
        const QSignalBlocker blocker(this);
        clearSelection();
    }
    if (!preset) return;
    // The entry of that very preset; else the first whose values it holds.
    for (int row = 0; row < count(); ++row) {
        if (proxyItem(row)->preset().get() == preset.get()) {
            selectQuietly(item(row));
            return;
        }
    }
    const QString key = preset->keyText();
    for (int row = 0; row < count(); ++row) {
        const PresetPtr& candidate = proxyItem(row)->preset();
        if (candidate && candidate->keyText() == key) {
            selectQuietly(item(row));
            return;
        }
    }
}

void PresetView::onEffectRef(const EffectRef& ref) {
    onFilterSelected(ref.filter);
    if (ref.effect) onPresetSelected(ref.currentPreset());
}

void PresetView::onActiveLayer(Layer* layer) {
    emit searchCleared();
    observer_ = layer ? layer->observer(ProxyItem::thumbnailSize(), true) : LayerObserverPtr();
    if (layer)
        onEffectRef(layer->effectRef());
    else
        onFilterSelected(FilterPtr());
    for (int row = 0; row < count(); ++row) proxyItem(row)->setObserver(observer_);
}

void PresetView::onCurrentItem(QListWidgetItem* entry, QListWidgetItem*) {
    // Only the user's own choice applies a preset: the list also moves its current entry when
    // one is deleted and when it takes the focus.
    if (entry && userChoice_) applyItem(static_cast<ProxyItem*>(entry));
}

void PresetView::applyItem(ProxyItem* entry) {
    Composition* composition = Composition::instance();
    UndoMgr* undo = UndoMgr::instance();
    Layer* layer = composition ? composition->activeLayer() : nullptr;
    if (layer && undo) undo->execute(CommandPtr(new SetPresetCommand(layer, entry->preset())));
}

void PresetView::mousePressEvent(QMouseEvent* event) {
    // Only the left button chooses: another button (the context menu's) moves no highlight.
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    const FlagScope scope(userChoice_, true);
    QListWidgetItem* before = currentItem();
    ProxyView::mousePressEvent(event);
    // A click on the entry that is current already (made current by the focus, or applied
    // before) is a choice too; the step merges with the last choice of the same effect.
    QListWidgetItem* under = itemAt(event->position().toPoint());
    if (under && under == before && currentItem() == under)
        applyItem(static_cast<ProxyItem*>(under));
}

void PresetView::keyPressEvent(QKeyEvent* event) {
    const FlagScope scope(userChoice_, true);
    ProxyView::keyPressEvent(event);
}

void PresetView::onItemChanged(QListWidgetItem* changed) {
    auto* entry = static_cast<ProxyItem*>(changed);
    const PresetPtr& preset = entry->preset();
    if (!preset || entry->text() == preset->name()) return;
    // A preset without a name cannot be told apart or found again: the old name stays. A name
    // another preset of the filter has, read without the spaces around it and without regard
    // to case, would make two entries that cannot be told apart: it is numbered, as Add Preset
    // numbers it ("Sepia 2").
    const QString typed = entry->text().trimmed();
    QString name = preset->name();
    if (!typed.isEmpty())
        name = filter_ ? ParamDock::newPresetName(*filter_, typed, preset.get()) : typed;
    {
        const QSignalBlocker blocker(this);
        entry->setText(name);
        entry->setToolTip(entry->text());
        entry->setStatusTip(entry->text());
    }
    if (name == preset->name()) return;
    preset->setName(name);
    if (FilterMgr* catalogue = FilterMgr::instance()) catalogue->setModified();
    if (UiMgr* ui = UiMgr::instance()) emit ui->presetRenamed(preset);
}

void PresetView::onPresetCreated(const PresetPtr& preset) {
    if (!filter_ || !preset || preset->effectId() != filter_->effectId()) return;
    filter_->addPreset(preset, false);
    ProxyItem* entry = addPresetItem(preset);
    if (FilterMgr* catalogue = FilterMgr::instance()) catalogue->setModified();
    applySearch();
    selectQuietly(entry);
}

void PresetView::onEffect() {
    Globals* globals = Globals::instance();
    const ParameterModel* model = globals ? globals->parameterModel() : nullptr;
    if (!model) return;
    const EffectRef& ref = model->currentEffect();
    if (!ref.effect || !ref.filter || ref.filter->presets().size() <= 2) return;
    if (const DockMgr* docks = DockMgr::instance())
        if (Dock* dock = docks->find(QStringLiteral("Presets"))) dock->raise();
}

void PresetView::onEffectSelected(const EffectRef&) {}

void PresetView::onItemClicked(QListWidgetItem*) {}

void PresetView::onItemEntered(QListWidgetItem*) {}

void PresetView::onItemDoubleClicked(QListWidgetItem*) {}

void PresetView::contextMenuEvent(QContextMenuEvent* event) {
    // The entry under the pointer (the current one for the menu key); nothing on empty space.
    auto* entry = static_cast<ProxyItem*>(
        event->reason() == QContextMenuEvent::Mouse ? itemAt(event->pos()) : currentItem());
    if (!entry) return;
    const FilterMgr* catalogue = FilterMgr::instance();
    QMenu menu(this);
    QAction* rename = menu.addAction(tr("Rename"));
    QAction* remove = menu.addAction(tr("Delete"));
    QAction* makeDefaultAction = menu.addAction(tr("Make Default"));
    menu.addSeparator();
    QAction* restore = menu.addAction(tr("Restore Factory Defaults"));
    restore->setEnabled(catalogue && catalogue->hasUserFilters());
    // A menu is a modal loop of its own: a thumbnail running now stops first.
    if (JobQueue* jobs = JobQueue::instance()) jobs->cancelRunning();
    // The entry may go while the menu is open (a layer activation rebuilds the list).
    const QPointer<ProxyItem> target(entry);
    QAction* chosen = menu.exec(event->globalPos());
    if (!chosen || !target) return;
    if (chosen == rename)
        renameItem(target);
    else if (chosen == remove)
        deleteItem(target);
    else if (chosen == makeDefaultAction)
        makeDefault(target);
    else if (chosen == restore)
        restoreFactoryDefaults();
}

void PresetView::renameItem(ProxyItem* entry) {
    if (entry) editItem(entry);
}

void PresetView::deleteItem(ProxyItem* entry) {
    if (!entry || !filter_) return;
    filter_->removePreset(entry->preset());
    if (FilterMgr* catalogue = FilterMgr::instance()) catalogue->setModified();
    // The list moves its current entry to a neighbour: that is no choice of the user's. The
    // layer keeps its values, so the entry highlighted before stays so, and after the delete
    // of the highlighted entry none is.
    QListWidgetItem* highlighted = currentItem();
    if (highlighted == entry || (highlighted && !highlighted->isSelected())) highlighted = nullptr;
    delete entry;
    {
        const QSignalBlocker blocker(this);
        clearSelection();
        setCurrentItem(nullptr);
    }
    if (highlighted) selectQuietly(highlighted);
    viewport()->update();
}

void PresetView::makeDefault(ProxyItem* entry) {
    if (!entry || !filter_) return;
    filter_->setDefaultPreset(entry->preset());
    if (FilterMgr* catalogue = FilterMgr::instance()) catalogue->setModified();
}

void PresetView::restoreFactoryDefaults() {
    FilterMgr* catalogue = FilterMgr::instance();
    if (!catalogue) return;
    if (JobQueue* jobs = JobQueue::instance()) jobs->cancelRunning();
    const QMessageBox::StandardButton answer = QMessageBox::question(
        this, applicationName(),
        tr("Are you sure you want to restore the presets to the default settings?\n"
           "This will include deleting any user defined presets."),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer != QMessageBox::Yes) return;
    if (!catalogue->restoreFactoryDefaults()) return;
    // The user's presets leave memory too: a later change saved on closing must not write
    // them back.
    catalogue->reloadFactoryFilters();
    QMessageBox::information(this, applicationName(),
                             tr("The presets have been restored to the default settings."),
                             QMessageBox::Ok);
}

void PresetView::onCatalogueReloaded() {
    const FilterMgr* catalogue = FilterMgr::instance();
    const QString name = filter_ ? filter_->name() : QString();
    filter_.reset();
    {
        const QSignalBlocker blocker(this);
        clear();
    }
    if (catalogue && !name.isEmpty()) onFilterSelected(catalogue->filter(name));
    // The entry of the active layer's preset is found again by its values.
    const Composition* composition = Composition::instance();
    const Layer* layer = composition ? composition->activeLayer() : nullptr;
    if (layer && layer->effect()) {
        const PresetPtr current = layer->effectRef().currentPreset();
        const QString key = current ? current->keyText() : QString();
        for (int row = 0; row < count(); ++row)
            if (proxyItem(row)->preset() && proxyItem(row)->preset()->keyText() == key) {
                selectQuietly(item(row));
                break;
            }
    }
}
