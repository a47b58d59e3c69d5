// A filter catalogue (the shipped data/filters.xml, or the user's copy) read by a new catalogue of
// every registered effect, then written as the user's file would be.

#include <QString>

#include "pellux/filterMgr.h"
#include "tests/fuzz/fuzzModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::startModel(false);
    const QString path = fuzz::writeScratch(QStringLiteral("filters.xml"), data, size);
    FilterMgr filters;
    if (filters.loadFilters(path)) (void)filters.toXml();
    return 0;
}
