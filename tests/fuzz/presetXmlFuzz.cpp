// Preset XML as ".preset" files, recorded parameters and the user's presets bring it: read into a
// composition over the shipped catalogue (effects are found by their filter's name), written out
// again, and what was written must read back.

#include <QByteArray>
#include <cstdlib>

#include "pellux/composition.h"
#include "pellux/filterMgr.h"
#include "pellux/presetDocument.h"
#include "tests/fuzz/fuzzModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::startModel(true);
    fuzz::shippedFilters();
    Composition composition;
    if (!PresetDocument::read(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)),
                              composition))
        return 0;
    Composition again;
    if (!PresetDocument::read(PresetDocument::toXml(composition), again)) std::abort();
    return 0;
}
