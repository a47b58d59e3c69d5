#include "ui/nimbraUI.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>
#include <utility>

#include "pellux/effect.h"
#include "pellux/layer.h"
#include "pellux/listParameter.h"
#include "pellux/parameter.h"
#include "pellux/parameterItem.h"
#include "pellux/parameterModel.h"
#include "pellux/preset.h"
#include "ui/editorWheelFilter.h"
#include "ui/proxyItem.h"
#include "ui/rangeController.h"
#include "ui/slider.h"

namespace {

struct Row {
    const char* label;
    const char* prefix;
};
// The sliders in display order, with the key prefix of the zone's parameter.
constexpr Row kRowDefs[NimbraUI::kRows] = {
    {QT_TRANSLATE_NOOP("NimbraUI", "Position"), "pos"},
    {QT_TRANSLATE_NOOP("NimbraUI", "Range"), "rng"},
    {QT_TRANSLATE_NOOP("NimbraUI", "Hue"), "hue"},
    {QT_TRANSLATE_NOOP("NimbraUI", "Saturation"), "sat"},
    {QT_TRANSLATE_NOOP("NimbraUI", "Brightness"), "bri"},
    {QT_TRANSLATE_NOOP("NimbraUI", "Contrast"), "con"},
    {QT_TRANSLATE_NOOP("NimbraUI", "Gamma"), "gam"},
    {QT_TRANSLATE_NOOP("NimbraUI", "Red"), "red"},
    {QT_TRANSLATE_NOOP("NimbraUI", "Green"), "grn"},
    {QT_TRANSLATE_NOOP("NimbraUI", "Blue"), "blu"},
    {QT_TRANSLATE_NOOP("NimbraUI", "Temperature"), "tmp"},
};
constexpr int kPositionRow = 0;
constexpr int kRangeRow = 1;

const char* const kChannels[] = {
    QT_TRANSLATE_NOOP("NimbraUI", "Luminance"),  QT_TRANSLATE_NOOP("NimbraUI", "Hue"),
    QT_TRANSLATE_NOOP("NimbraUI", "Saturation"), QT_TRANSLATE_NOOP("NimbraUI", "Average"),
    QT_TRANSLATE_NOOP("NimbraUI", "Red"),        QT_TRANSLATE_NOOP("NimbraUI", "Green"),
    QT_TRANSLATE_NOOP("NimbraUI", "Blue"),       QT_TRANSLATE_NOOP("NimbraUI", "Layer Mask"),
    QT_TRANSLATE_NOOP("NimbraUI", "Cyan"),       QT_TRANSLATE_NOOP("NimbraUI", "Magenta"),
    QT_TRANSLATE_NOOP("NimbraUI", "Yellow")};

// The effect's view values: Output, the zone views 1..11, Original.
constexpr int kOutputView = 0;
constexpr int kOriginalView = 12;

// The view buttons' mode for a view value; a value outside the list shows the original, as
// the effect renders it.
int modeOf(int viewValue) {
    if (viewValue == kOutputView) return NimbraUI::ViewOutput;
    if (viewValue >= 1 && viewValue <= NimbraUI::kZones) return NimbraUI::ViewZone;
    return NimbraUI::ViewOriginal;
}

QHBoxLayout* buttonRow(QGroupBox* box) {
    auto* row = new QHBoxLayout(box);
    row->setSpacing(0);
    return row;
}

}  // namespace

NimbraUI::NimbraUI()
    : previewSize_(ProxyItem::thumbnailSize() * 2.0),
      viewGroup_(new QButtonGroup(this)),
      zoneGroup_(new QButtonGroup(this)) {
    setObjectName(QStringLiteral("Nimbra"));
    setWidgetResizable(true);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);

    auto* viewBox = new QGroupBox(tr("View"));
    QHBoxLayout* viewRow = buttonRow(viewBox);
    const char* const viewNames[] = {QT_TR_NOOP("Output"), QT_TR_NOOP("Original"),
                                     QT_TR_NOOP("Zone")};
    for (int id = 0; id < 3; ++id) {
        auto* button = new QRadioButton(tr(viewNames[id]));
        viewGroup_->addButton(button, id);
        viewRow->addWidget(button);
    }
    layout->addWidget(viewBox);

    auto* zoneBox = new QGroupBox(tr("Zone"));
    auto* zoneGrid = new QGridLayout(zoneBox);
    zoneGrid->setSpacing(0);
    for (int z = 0; z < kZones; ++z) {
        zoneButtons_[z] = new QRadioButton(QString::number(z));
        zoneGroup_->addButton(zoneButtons_[z], z);
        zoneGrid->addWidget(zoneButtons_[z], z / kZonesPerRow, z % kZonesPerRow);
    }
    layout->addWidget(zoneBox);

    auto* grid = new QGridLayout;
    extract_ = new ExtractOnBox;
    for (const char* channel : kChannels) extract_->addItem(tr(channel));
    grid->addWidget(new QLabel(tr("Extract On")), 0, 0);
    grid->addWidget(extract_, 0, 1);
    for (int r = 0; r < kRows; ++r) {
        rows_[r] = new RangeController(nullptr, this);
        grid->addWidget(new QLabel(tr(kRowDefs[r].label)), r + 1, 0);
        grid->addWidget(rows_[r]->slider(), r + 1, 1);
        connect(rows_[r], &ParamController::beginChange, this, &NimbraUI::onBeginChange);
        connect(rows_[r], &ParamController::endChange, this, &NimbraUI::onEndChange);
        connect(rows_[r], &ParamController::changed, this, &NimbraUI::onChanged);
        rows_[r]->refresh();
    }
    layout->addLayout(grid);
    // The wheel scrolls the panel over the list and the sliders, unless one has the focus.
    auto* wheel = new EditorWheelFilter(this);
    wheel->watch(extract_);
    for (RangeController* row : rows_) wheel->watch(row->slider());

    preview_ = new QLabel;
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setMinimumSize(previewSize_);
    layout->addWidget(preview_, 0, Qt::AlignCenter);
    layout->addStretch(100);
    setWidget(content);

    // Only what the user does writes: clicks and activation, never a button or the list set
    // from the model.
    connect(viewGroup_, &QButtonGroup::idClicked, this, &NimbraUI::onView);
    connect(zoneGroup_, &QButtonGroup::idClicked, this, &NimbraUI::onZone);
    connect(extract_, &QComboBox::activated, this, &NimbraUI::onExtract);
}

QSize NimbraUI::minimumSizeHint() const {
    QSize hint = QScrollArea::minimumSizeHint();
    if (const QWidget* content = widget()) {
        const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        hint.setWidth(std::max(hint.width(),
                               content->minimumSizeHint().width() + scrollBar + 2 * frameWidth()));
    }
    return hint;
}

NimbraUI::~NimbraUI() {
    // The controllers go with the panel; a gesture they end on their way out finds the panel
    // still attached, so it is recorded, and nothing is left bound afterwards.
    for (RangeController* row : rows_) disconnect(row, nullptr, this, nullptr);
    release();
}

void NimbraUI::release() {
    if (ParameterModel* old = connected_.data())
        disconnect(old, &QAbstractItemModel::dataChanged, this, &NimbraUI::onDataChanged);
    connected_.clear();
    proxy_.reset();
    for (auto& zone : table_)
        for (Parameter*& p : zone) p = nullptr;
    pending_ = nullptr;
    view_ = nullptr;
    use_ = nullptr;
    effect_ = EffectPtr();
}

void NimbraUI::attach(ParameterModel* model) {
    release();
    EffectUI::attach(model);
    Effect* effect = model ? model->currentEffect().effect.get() : nullptr;
    if (!effect) {
        // Detached: the sliders let go of the old effect's parameters.
        for (RangeController* row : rows_) {
            row->setParameter(nullptr);
            row->refresh();
        }
        return;
    }
    effect_ = model->currentEffect().effect;
    connected_ = model;
    connect(model, &QAbstractItemModel::dataChanged, this, &NimbraUI::onDataChanged);
    const QString name = effect->name();
    view_ = dynamic_cast<ListParameter*>(
        effect->parameter(QStringLiteral("%1.%2").arg(name, QStringLiteral("view"))));
    use_ = dynamic_cast<ListParameter*>(
        effect->parameter(QStringLiteral("%1.%2").arg(name, QStringLiteral("use"))));
    for (int z = 0; z < kZones; ++z)
        for (int r = 0; r < kRows; ++r)
            table_[z][r] = effect->parameter(QStringLiteral("%1.%2%3").arg(
                name, QLatin1String(kRowDefs[r].prefix), QString::number(z)));
    showViewMode();

    LayerObserverPtr observer;
    if (Layer* layer = model->layer()) observer = layer->observer(previewSize_, true);
    proxy_ = std::make_unique<ProxyItem>(effect->currentPreset(), observer);
    connect(proxy_.get(), &ProxyItem::changed, this, &NimbraUI::onPreviewChanged);

    if (zoneGroup_->checkedId() < 0) {
        zone_ = 5;
        zoneButtons_[5]->setChecked(true);
    }
    // Opening the panel changes nothing: a zone view names the zone shown, and only a choice
    // of the user's writes the view.
    showZone(view_ && viewMode_ == ViewZone ? view_->currentIndex() - 1 : zone_);
}

void NimbraUI::showZone(int index) {
    if (index < 0 || index >= kZones) return;
    zone_ = index;
    zoneButtons_[index]->setChecked(true);
    if (!model() || !effect_) return;
    for (int r = 0; r < kRows; ++r) {
        rows_[r]->setParameter(table_[index][r]);
        rows_[r]->refresh();
    }
    updateProxy();
}

void NimbraUI::showViewMode() {
    if (view_) {
        viewMode_ = modeOf(view_->currentIndex());
        if (QAbstractButton* button = viewGroup_->button(viewMode_)) button->setChecked(true);
    }
    if (use_) {
        const int channel = use_->currentIndex();
        extract_->setCurrentIndex(channel >= 0 && channel < extract_->count() ? channel : 0);
    }
}

void NimbraUI::onZone(int index) {
    if (index < 0 || index >= kZones) return;
    showZone(index);
    if (model() && effect_ && viewMode_ == ViewZone) onView(ViewZone);
}

void NimbraUI::onDataChanged(const QModelIndex&, const QModelIndex&) {
    showViewMode();
    // A zone view changed by anything but the zone buttons (undo, redo, a preset) names the
    // zone the viewer renders: the sliders and the preview follow it, so that an edit goes to
    // the zone on show.
    const int shown = view_ && viewMode_ == ViewZone ? view_->currentIndex() - 1 : -1;
    if (shown >= 0 && shown < kZones && shown != zone_ && !pending_) {
        showZone(shown);
        return;
    }
    for (RangeController* row : rows_) row->refresh();
    // The zone's position, range or the extract channel changed otherwise (an undo, a redo):
    // the preview renders them again.
    if (zone_ >= 0 && !(previewShows(table_[zone_][kPositionRow]) &&
                        previewShows(table_[zone_][kRangeRow]) && previewShows(use_)))
        updateProxy();
}

bool NimbraUI::previewShows(const Parameter* parameter) const {
    if (!proxy_ || !proxy_->preset() || !parameter) return true;
    // The preview's preset names what differs from the defaults.
    const QVariant shown = proxy_->preset()->values().value(parameter->id());
    return shown.isValid() ? !parameter->wouldChange(shown) : parameter->isDefault();
}

QModelIndex NimbraUI::valueIndex(const Parameter* parameter) const {
    ParameterModel* m = model();
    if (!m || !parameter) return QModelIndex();
    const ParameterItem* item = m->findItem(parameter);
    return item ? m->indexOf(item, 1) : QModelIndex();
}

void NimbraUI::write(Parameter* parameter, const QVariant& value) {
    const QModelIndex index = valueIndex(parameter);
    if (index.isValid()) model()->setData(index, value, Qt::EditRole);
}

Parameter* NimbraUI::senderParameter() const {
    auto* row = qobject_cast<RangeController*>(sender());
    return row ? row->parameter() : nullptr;
}

bool NimbraUI::movesPreview(const Parameter* parameter) const {
    return parameter && zone_ >= 0 &&
           (parameter == table_[zone_][kPositionRow] || parameter == table_[zone_][kRangeRow]);
}

void NimbraUI::onBeginChange() {
    Parameter* parameter = senderParameter();
    const QModelIndex index = valueIndex(parameter);
    if (!index.isValid()) return;
    pending_ = parameter;
    model()->beginChange(index);
}

void NimbraUI::onChanged(const QVariant& value) {
    // Always the sending slider's own parameter: a change without a press (the groove, a key,
    // the wheel) is a step of its own, and inside a drag the model adds it to the drag.
    Parameter* parameter = senderParameter();
    write(parameter, value);
    if (movesPreview(parameter)) updateProxy();
}

void NimbraUI::onEndChange() {
    // A release without a press this panel saw ends nothing.
    Parameter* parameter = std::exchange(pending_, nullptr);
    if (!parameter) return;
    if (ParameterModel* m = model()) m->endChange(valueIndex(parameter));
    if (movesPreview(parameter)) updateProxy();
}

void NimbraUI::onView(int index) {
    if (!view_ || zone_ < 0) return;
    const int value =
        index == ViewOutput ? kOutputView : (index == ViewOriginal ? kOriginalView : zone_ + 1);
    write(view_, value);
}

void NimbraUI::onExtract(int index) {
    if (!use_) return;
    write(use_, index);
    updateProxy();
}

void NimbraUI::updateProxy() {
    if (!proxy_ || !effect_ || !view_ || zone_ < 0) return;
    const PresetPtr preset = effect_->currentPreset();
    if (!preset) return;
    preset->setValue(view_->id(), zone_ + 1);
    proxy_->setPreset(preset);
}

void NimbraUI::onPreviewChanged() {
    if (!proxy_) return;
    preview_->setPixmap(proxy_->icon().pixmap(previewSize_, QIcon::Normal, QIcon::Off));
}

EffectUI* createNimbraUI() {
    return new NimbraUI;
}

void registerNimbraUI() {
    registerEffectUI(QStringLiteral("Nimbra"), &createNimbraUI);
}
