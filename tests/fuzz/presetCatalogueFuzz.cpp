// A preset catalogue of data/presets/ read over the shipped filter catalogue: value series,
// ranges, and folders of preset files beside it (the folder "presets" next to the catalogue
// holds one preset file of the fuzz target's own, so that a builder naming it reads a file).

#include <QDir>
#include <QString>

#include "pellux/filterMgr.h"
#include "tests/fuzz/fuzzModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::startModel(true);
    static const bool folder = [] {
        QDir(fuzz::scratchDir()).mkpath(QStringLiteral("presets"));
        static const char kLines[] = "amount 40\nsize 3\n";
        fuzz::writeScratch(QStringLiteral("presets/Fine.txt"),
                           reinterpret_cast<const uint8_t*>(kLines), sizeof kLines - 1);
        return true;
    }();
    (void)folder;
    const QString path = fuzz::writeScratch(QStringLiteral("catalogue.xml"), data, size);
    const fuzz::Restorer restorer;
    fuzz::shippedFilters().loadPresets(path);
    return 0;
}
