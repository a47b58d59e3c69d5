#pragma once

// The filter catalogue of one filter run: named filters by category, each with its presets.
// Built at the start of the run from the user's own catalogue or, when that cannot be read,
// from the shipped one; the user's copy is written when the user keeps preset changes.

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include "pellux/filter.h"
#include "pellux/singleton.h"

class FilterMgr : public QObject, public Singleton<FilterMgr> {
    Q_OBJECT

public:
    // Loads the user's catalogue, or the shipped one when the user's cannot be read. Loading
    // counts as no change: the change counter is 0 afterwards.
    FilterMgr();
    ~FilterMgr() override;

    // The filter of that name, or null.
    FilterPtr filter(const QString& name) const;
    // The filter named by the preset's filter name; null for a null preset or an unknown name.
    FilterPtr filter(const PresetPtr& preset) const;
    // Enters the filter under its name and appends it to its category. A name already in the
    // catalogue keeps its first filter: the later one is refused (false), so that the name map
    // and the category lists always hold the same filters.
    bool addFilter(const FilterPtr& filter);

    // Category name to its filters in the order they were added; categories sorted by name.
    const QMap<QString, QList<FilterPtr>>& categories() const { return categories_; }
    // Filter name to filter, sorted by name.
    const QMap<QString, FilterPtr>& filters() const { return filters_; }

    // Counts one change of the catalogue; non-zero means unsaved preset changes.
    void setModified() { ++changeCount_; }
    int changeCount() const { return changeCount_; }

    // Whether the user's own catalogue file exists.
    bool hasUserFilters() const;
    // Writes the whole catalogue to the user's file, replacing it only once it is written
    // whole. A failure is reported to the user and leaves the old file as it was. The change
    // counter is not reset.
    bool saveUserFilters();
    // Deletes the user's file (a missing file is no error) and resets the change counter; the
    // catalogue in memory stays as it is. A file that cannot be deleted is reported and the
    // counter kept.
    bool restoreFactoryDefaults();

    // Reads one catalogue file and adds its filters. False when the file cannot be opened,
    // does not parse (reported with the parser's line and column), has another root than
    // "filters", or gives no filter at all; nothing is added then.
    bool loadFilters(const QString& path);

    // The catalogue in the stored format (the content of the user's file).
    QByteArray toXml();
    // The user's catalogue file, "filters.xml" in the user data folder.
    static QString userFiltersPath();

private:
    QMap<QString, QList<FilterPtr>> categories_;
    QMap<QString, FilterPtr> filters_;
    int changeCount_ = 0;
};
