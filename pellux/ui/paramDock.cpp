#include "ui/paramDock.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <new>

#include "effectkit/effectUI.h"
#include "effectkit/plugin.h"
#include "pellux/effect.h"
#include "pellux/filter.h"
#include "pellux/filterMgr.h"
#include "pellux/globals.h"
#include "pellux/jobQueue.h"
#include "pellux/parameter.h"
#include "pellux/parameterModel.h"
#include "pellux/preset.h"
#include "pellux/uiMgr.h"
#include "pellux/valueText.h"
#include "ui/glowIcon.h"
#include "ui/parameterView.h"

namespace {

QToolButton* toolButton(const char* icon, const QString& tip, const char* whatsThis) {
    auto* button = new QToolButton;
    button->setIcon(glowIcon(QImage(QStringLiteral(":/Resources/") + QLatin1String(icon))));
    button->setToolTip(tip);
    button->setStatusTip(tip);
    button->setAutoRaise(true);
    button->setWhatsThis(QLatin1String(whatsThis));
    return button;
}

EffectUI* panelOf(QWidget* widget) {
    return dynamic_cast<EffectUI*>(widget);
}

}  // namespace

ParamDock::ParamDock(QMainWindow* mainWindow) : Dock(tr("Parameters"), mainWindow) {
    setObjectName(QStringLiteral("Parameters"));
    if (UiMgr* ui = UiMgr::instance()) {
        connect(ui, &UiMgr::presetSelected, this, &ParamDock::onPresetSelected);
        // The field follows a rename of the preset it shows, unless the user typed a name.
        connect(ui, &UiMgr::presetRenamed, this, [this](const PresetPtr& preset) {
            if (!preset || preset != shownPreset_ || name_->text() != shownName_) return;
            shownName_ = preset->name();
            name_->setText(shownName_);
        });
    }

    content_ = new QWidget;
    auto* layout = new QVBoxLayout(content_);
    layout->setSpacing(0);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    name_ = new QLineEdit;
    add_ = toolButton("createPreset.png", tr("Add Preset"), "add_preset");
    reset_ = toolButton("reset.png", tr("Reset to Defaults"), "reset_to_defaults");
    connect(add_, &QToolButton::clicked, this, &ParamDock::onCreatePreset);
    connect(reset_, &QToolButton::clicked, this, &ParamDock::onReset);
    row->addWidget(name_);
    row->addWidget(add_);
    row->addWidget(reset_);
    layout->addLayout(row);
    stack_ = new QStackedWidget;
    layout->addWidget(stack_);

    view_ = new ParameterView;
    view_->setWhatsThis(QStringLiteral("parameters"));
    stack_->addWidget(view_);

    setWidget(content_);
    connect(Globals::instance()->parameterModel(), &ParameterModel::currentEffectChanged, this,
            &ParamDock::onCurrentEffect);
    content_->setEnabled(false);
    // An effect chosen before the dock existed is shown at once.
    if (Globals::instance()->parameterModel()->currentEffect().effect) onCurrentEffect();
}

ParamDock::~ParamDock() {
    for (const QPointer<QWidget>& panel : panels_)
        if (EffectUI* ui = panelOf(panel)) ui->attach(nullptr);
}

void ParamDock::enablePresets(bool state) {
    name_->setVisible(state);
    add_->setVisible(state);
    reset_->setVisible(state);
}

void ParamDock::onReset() {
    Globals::instance()->parameterModel()->resetToDefaults();
}

bool ParamDock::holdsPresetValues(const Effect& effect, const Preset& preset) {
    if (preset.effectId() != effect.name()) return false;
    // The preset's values are those it gives a new effect: what it names, and what the module
    // fills in from its lists and gangs for the rest.
    const EffectPtr given = effect.clone();
    if (!given) return false;
    given->loadValues(preset.values());
    for (int i = 1; i < effect.parameterCount(); ++i) {
        const Parameter* p = effect.parameter(i);
        const Parameter* wanted = given->parameter(i);
        if (!p || !wanted || p->id().isEmpty() || p->type() == fx::ParamGroup) continue;
        if (!valueText::same(p->normalized(wanted->value()), p->normalized(p->value())))
            return false;
    }
    return true;
}

void ParamDock::onCreatePreset() {
    const EffectRef ref = Globals::instance()->parameterModel()->currentEffect();
    if (!ref.effect || !ref.filter) return;
    const PresetPtr preset = ref.currentPreset();
    if (!preset) return;
    for (const PresetPtr& existing : ref.filter->presets()) {
        if (!existing || !holdsPresetValues(*ref.effect, *existing)) continue;
        // The box's event loop must not run inside a thumbnail render.
        if (JobQueue* jobs = JobQueue::instance()) jobs->cancelRunning();
        QMessageBox::information(this, Globals::instance()->applicationName(),
                                 tr("A preset with these parameters already exists."),
                                 QMessageBox::Ok);
        if (UiMgr* ui = UiMgr::instance()) ui->selectPreset(existing);
        return;
    }
    QString typed = name_->text().trimmed();
    if (shownPreset_ && typed == shownName_) typed = shownPreset_->name();
    preset->setName(newPresetName(*ref.filter, typed));
    // The preset names the filter it was made for, so whoever takes it adds it there.
    preset->setFilterName(ref.filter->name());
    UiMgr* ui = UiMgr::instance();
    if (ui && ui->takesCreatedPresets()) {
        ui->createPreset(preset);
        // The new preset is the user's choice now: the field shows its name and Reset to
        // Defaults goes back to it.
        ui->selectPreset(preset);
        return;
    }
    // Nobody takes announced presets yet: the filter shown now keeps it, and the catalogue
    // counts the change so that closing asks to save it.
    ref.filter->addPreset(preset, false);
    if (FilterMgr* catalogue = FilterMgr::instance()) catalogue->setModified();
    if (ui) ui->selectPreset(preset);
}

void ParamDock::onCurrentEffect() {
    if (EffectUI* shown = panelOf(stack_->currentWidget())) shown->attach(nullptr);
    ParameterModel* model = Globals::instance()->parameterModel();
    const EffectRef& ref = model->currentEffect();
    content_->setEnabled(ref.effect && ref.effect->parameterCount() != 0);
    QWidget* chosen = view_;
    if (ref.effect) {
        const QString id = ref.effect->name();
        QPointer<QWidget> panel = panels_.value(id);
        if (!panel) {
            if (EffectUI* made = createEffectUI(id)) {
                if (auto* widget = dynamic_cast<QWidget*>(made)) {
                    panel = widget;
                    panels_.insert(id, panel);
                    stack_->addWidget(widget);
                } else {
                    delete made;
                }
            }
        }
        if (panel) {
            chosen = panel;
            panelOf(panel)->attach(model);
        }
    }
    stack_->setCurrentWidget(chosen);
    // The dock is as narrow as the page on show allows, not as the widest page ever shown.
    for (int i = 0; i < stack_->count(); ++i) {
        QWidget* page = stack_->widget(i);
        QSizePolicy policy = page->sizePolicy();
        policy.setHorizontalPolicy(page == chosen ? QSizePolicy::Expanding : QSizePolicy::Ignored);
        page->setSizePolicy(policy);
    }
    // The tree is a page of the stack: only the page on show is visible.
    view_->setVisible(chosen == view_);
    shownPreset_ = PresetPtr();
    shownName_.clear();
    name_->setText(QString());
}

void ParamDock::onPresetSelected(const PresetPtr& preset) {
    shownPreset_ = preset;
    shownName_ = preset ? preset->name() : QString();
    name_->setText(shownName_);
}

QString ParamDock::newPresetName(const Filter& filter, const QString& typed,
                                 const Preset* renamed) {
    // Two names a user reads alike are one name: spaces around them and case do not tell
    // presets apart.
    const QString trimmed = typed.trimmed();
    const QString base = trimmed.isEmpty() ? filter.name().trimmed() : trimmed;
    const auto taken = [&](const QString& name) {
        for (const PresetPtr& p : filter.presets())
            if (p && p.get() != renamed &&
                p->name().trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    if (!taken(base)) return base;
    for (int n = 2;; ++n)
        if (const QString name = QStringLiteral("%1 %2").arg(base).arg(n); !taken(name))
            return name;
}
