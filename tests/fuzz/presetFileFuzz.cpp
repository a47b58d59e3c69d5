// A line-based preset file ("key value" lines) of a preset catalogue's folder, read for one of the
// shipped filters: the first byte picks the filter, the rest is the file.

#include <QDir>
#include <QString>

#include "pellux/filterMgr.h"
#include "tests/fuzz/fuzzModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    fuzz::startModel(true);
    static const QString folder = [] {
        QDir(fuzz::scratchDir()).mkpath(QStringLiteral("presetFiles"));
        return fuzz::scratchDir() + QStringLiteral("/presetFiles");
    }();
    fuzz::writeScratch(QStringLiteral("presetFiles/Fuzzed.txt"), data + 1, size - 1);
    FilterMgr& filters = fuzz::shippedFilters();
    const auto& all = filters.filters();
    if (all.isEmpty()) return 0;
    const fuzz::Restorer restorer;
    filters.loadPresetDir(all.values().at(data[0] % all.size()), folder, QStringLiteral("*.txt"));
    return 0;
}
