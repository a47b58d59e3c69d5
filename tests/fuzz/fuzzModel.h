#pragma once

// What the fuzz targets of the model share: a Qt application (offscreen), globals whose
// application folder and user folders are the process's own, a host allocator, and every
// registered effect. Made on the first call, kept for the process; messages to the user are
// dropped.

#include <QList>
#include <QString>

#include "pellux/filter.h"
#include <cstddef>
#include <cstdint>

class FilterMgr;

namespace fuzz {

// Starts the model once. With the shipped catalogue the application folder's data/filters.xml is
// a copy of the one that ships (so a new FilterMgr reads it); without, there is none.
void startModel(bool shippedCatalogue);

// The shipped catalogue, read once (startModel(true) first). Presets that a reader adds to its
// filters are taken away again by the Restorer, so that each input meets the same catalogue.
FilterMgr& shippedFilters();
class Restorer {
public:
    Restorer();
    ~Restorer();
    Restorer(const Restorer&) = delete;
    Restorer& operator=(const Restorer&) = delete;

private:
    struct Held {
        FilterPtr filter;
        QList<PresetPtr> presets;
        PresetPtr defaultPreset;
    };
    QList<Held> held_;
};

// A folder of the process's own, emptied of nothing: callers overwrite their files.
QString scratchDir();
// Writes the bytes to scratchDir()/name (replacing it) and answers its path.
QString writeScratch(const QString& name, const uint8_t* data, size_t size);

}  // namespace fuzz
