// A preset being dropped: the drag data of the preset type, as any program may offer it. A
// preset read from it carries the same values through its own drag data again.

#include <QMimeData>
#include <cstdlib>
#include <memory>

#include "pellux/preset.h"
#include "tests/fuzz/fuzzModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::startModel(false);
    QMimeData dropped;
    dropped.setData(Preset::mimeType(),
                    QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const PresetPtr preset = Preset::fromMimeData(dropped);
    if (!preset) return 0;
    const std::unique_ptr<QMimeData> again(preset->toMimeData());
    const PresetPtr back = Preset::fromMimeData(*again);
    if (!back || back->keyText() != preset->keyText() || back->name() != preset->name())
        std::abort();
    return 0;
}
