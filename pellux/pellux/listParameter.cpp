/*
 * Reads a list record's item count, item texts and selected index from the parameter record; a
 * missing item array counts as zero items.
 */
#include "pellux/listParameter.h"

int ListParameter::count() const {
    return record()->v.list.items ? record()->v.list.count : 0;
}

QString ListParameter::itemName(int i) const {
    const auto& list = record()->v.list;
    if (!list.items || i < 0 || i >= list.count || !list.items[i]) return QString();
    return QString::fromUtf8(list.items[i]);
}

int ListParameter::currentIndex() const {
    return record()->v.list.value;
}
