/*
 * Builds the preset browser as a padded column with a search field above a PresetView. Each edit
 * of the field refilters the view, and the view's searchCleared signal empties the field again.
 */
#include "ui/presetPane.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include "ui/presetView.h"

PresetPane::PresetPane(QWidget* parent) : QWidget(parent) {
    setWhatsThis(QStringLiteral("presets"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(0);
    search_ = new QLineEdit;
    search_->setToolTip(tr("Preset Search"));
    search_->setStatusTip(search_->toolTip());
    search_->setWhatsThis(QStringLiteral("preset_searching"));
    layout->addWidget(search_);
    view_ = new PresetView;
    layout->addWidget(view_);
    connect(search_, &QLineEdit::textChanged, view_, &PresetView::setSearchText);
    // Clearing the field sends the empty text back through textChanged, so the view shows every
    // entry again.
    connect(view_, &PresetView::searchCleared, this, &PresetPane::onClearSearch);
}

void PresetPane::onClearSearch() {
    search_->clear();
}
