#pragma once

// One filter of the effect browser: the filter's default preset as a thumbnail, named after the
// filter.

#include "pellux/filter.h"
#include "ui/proxyItem.h"

class FilterItem : public ProxyItem {
    Q_OBJECT

public:
    FilterItem(const FilterPtr& filter, const LayerObserverPtr& observer);

    const FilterPtr& filter() const { return filter_; }

private:
    FilterPtr filter_;
};
