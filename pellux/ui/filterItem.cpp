/*
 * Labels a default-preset thumbnail with its filter's name, tips and help topic.
 */
#include "ui/filterItem.h"

FilterItem::FilterItem(const FilterPtr& filter, const LayerObserverPtr& observer)
    : ProxyItem(filter->defaultPreset(), observer), filter_(filter) {
    setText(filter_->name());
    setToolTip(filter_->name());
    setStatusTip(toolTip());
    setWhatsThis(filter_->helpTopic());
}
