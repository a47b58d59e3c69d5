#pragma once

// The filter catalogue of one filter run: named filters by category, each with its presets.
// Built at the start of the run from the user's own catalogue or, when that cannot be read,
// from the shipped one; the user's copy is written when the user keeps preset changes.
// The user's file is theirs: one that does not read is set aside under another name before
// anything can be written in its place, and filters of effects this version lacks are written
// back as they were read.

#include <QDomDocument>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include "pellux/filter.h"
#include "pellux/singleton.h"

class Parameter;
class QDomElement;

class FilterMgr : public QObject, public Singleton<FilterMgr> {
    Q_OBJECT

public:
    // Loads the user's catalogue or, when that cannot be read, the shipped one and then every
    // preset catalogue of "data/presets/" ("*.xml", by name). Loading counts as no change:
    // the change counter is 0 afterwards.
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
    void setModified() {
        ++changeCount_;
        emit modified();
    }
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
    // Replaces the catalogue in memory by the shipped one (after restoreFactoryDefaults, so that
    // nothing of the user's old catalogue can be written again) and announces it with
    // reloaded(). The filters and presets held before are no longer the catalogue's; the
    // change counter is 0 afterwards.
    void reloadFactoryFilters();

    // Reads one catalogue file and adds its filters. False when the file cannot be opened,
    // does not parse (reported with the file's name and the parser's line and column), has
    // another root than "filters", or gives no filter at all; nothing is added then.
    bool loadFilters(const QString& path);

    // Where the user's catalogue was set aside at start-up because it did not read; empty when
    // it read, was absent, or could not be moved (then saveUserFilters refuses to replace it).
    QString setAsidePath() const { return setAsidePath_; }

    // Reads one preset catalogue and adds the presets it describes to the catalogue's filters:
    // series of values of one parameter ("values", each preset counted as a change), evenly
    // spaced values of a range parameter ("range"), or a folder of line-based preset files
    // (each counted as a change). Whatever cannot be used is passed over silently, and so is
    // whatever lies beyond the first kMaxCataloguePresets presets (a range that does not fit
    // whole adds none).
    void loadPresets(const QString& path);
    // Adds `steps` presets (at least 1, at most kMaxRangeSteps; more add none) from `start` to
    // `end` of a range parameter, each with the fixed values on top.
    void buildRangePresets(const FilterPtr& filter, const Parameter* parameter,
                           const QString& start, const QString& end, int steps,
                           const QMap<QString, QString>& fixedValues);
    // Adds one preset per file of the folder that matches the wildcard, in name order: lines
    // "key value" of the filter's effect, named by the file's name up to its first dot.
    void loadPresetDir(const FilterPtr& filter, const QString& folder, const QString& pattern);

    // A range of more steps than this is a mistake of the catalogue, not a wish for a browser
    // of thousands of thumbnails.
    static constexpr int kMaxRangeSteps = 1000;
    // One preset catalogue adds no more presets than this. The shipped ones add a few dozen;
    // without a bound, ranges of up to kMaxRangeSteps each would make millions of presets (and
    // gigabytes) from a file of a few hundred kilobytes.
    static constexpr int kMaxCataloguePresets = 10000;
    // A line-based preset file holds a few short lines; anything larger is not one.
    static constexpr qint64 kMaxPresetFileBytes = 1024 * 1024;

    // The catalogue in the stored format (the content of the user's file).
    QByteArray toXml();
    // The user's catalogue file, "filters.xml" in the user data folder.
    static QString userFiltersPath();

signals:
    // The catalogue was replaced: filters and presets held from it are stale.
    void reloaded();
    // A preset was added, renamed or deleted, or a filter's default changed.
    void modified();

private:
    // The user's catalogue; false when there is none or it does not read (it is set aside).
    bool loadUserFilters();
    // Reads one catalogue file; false with the reason in `problem` (a parse error with its line
    // and column in parseError as well). `keepUnknown`: filters of effects this version lacks
    // are kept to be written back.
    bool readFilters(const QString& path, bool keepUnknown, QString& problem, bool& parseError);
    // Renames the user's unreadable catalogue to a free name beside it and tells the user.
    void setAsideUserFilters(const QString& problem);
    // The shipped catalogue and the preset catalogues of "data/presets/".
    void loadFactoryFilters();
    void readBuilder(const QDomElement& builder, const QString& catalogueFolder);
    void readValues(const QDomElement& values, const FilterPtr& filter, const Parameter& parameter,
                    const QMap<QString, QString>& fixedValues);
    // Whether `count` more presets fit in what the catalogue being read may still add; they are
    // counted when they do. Always true outside loadPresets.
    bool mayAdd(int count);

    QMap<QString, QList<FilterPtr>> categories_;
    QMap<QString, FilterPtr> filters_;
    int changeCount_ = 0;
    // Filters of the user's file whose effect this version lacks, as they were read.
    QDomDocument unknownFilters_;
    // See setAsidePath(); userFileHeld_: an unreadable user file that could not be moved.
    QString setAsidePath_;
    bool userFileHeld_ = false;
    // The presets that the catalogue being read may still add; -1 when none is being read.
    int presetsLeft_ = -1;
};
