#pragma once

// The model's typed view on one parameter record of an effect instance. It holds no value of
// its own: it reads and writes the record, converts between the record and a QVariant for the
// user interface, commands and presets, and writes one value as XML text and reads it back.

#include <QString>
#include <QVariant>

#include "effectkit/plugin.h"

class QDomElement;

class Parameter {
public:
    // Keeps the record (owned by the effect instance, which outlives the parameter) and marks
    // it unchanged. `id` is null for records without a key.
    Parameter(const QString& id, fx::ParamRecord* record);
    virtual ~Parameter();
    Parameter(const Parameter&) = delete;
    Parameter& operator=(const Parameter&) = delete;

    virtual int type() const;
    virtual QString id() const;
    virtual QString label() const;
    virtual QVariant value() const;
    // The value as the record stores it: a range's double unrounded (an integer range may hold
    // a fraction that the module filled in), otherwise value(). Copied and compared as such.
    QVariant storedValue() const;
    virtual QVariant defaultValue() const;
    // Writes the record; true when the stored value changed. A value that does not convert to
    // the record's type changes nothing.
    virtual bool setValue(const QVariant& value);
    virtual bool isDefault() const;
    virtual bool isHidden() const;
    virtual bool isEnabled() const;
    virtual bool notifiesChange() const;
    virtual bool isChangedByEffect() const;
    virtual bool isChanged() const;
    // -1 for continuous values (ranges, colours), 2 for toggles, 0 for values never varied.
    virtual int variationSteps() const;
    // A value at position t across a band `spread` wide around the current value.
    virtual QVariant variedValue(double t, double spread) const;
    virtual bool reset();
    virtual void clearChanged();
    // Sets "id" and appends the value's text.
    virtual bool save(QDomElement& element) const;
    // Reads the element's text back through setValue; a text that does not convert is ignored.
    virtual bool load(const QDomElement& element);

    // The value as setValue would store it (a range's clamped double, a list's item text, a
    // colour, a point, a path); invalid when it does not convert.
    virtual QVariant normalized(const QVariant& value) const;
    // Whether setting the value would store something else than the record holds; false for a
    // value that does not convert. Lets callers skip change signals for no change.
    bool wouldChange(const QVariant& value) const;

    fx::ParamRecord* record() const { return record_; }

    // Colours are held on the grid of 8 bits per channel that their text stores ("#rrggbb"),
    // so that what renders is what a recorded text gives back: the level nearest v, in 0..1.
    static double colourLevel(double v);
    // Puts a colour record's value on that grid (and its default with `withDefault`); other
    // records are left alone.
    static void holdColour(fx::ParamRecord& record, bool withDefault = false);

protected:
    // Converts a stored text back into a value that setValue takes.
    virtual QVariant fromText(const QString& text) const;
    void markChanged();

private:
    fx::ParamRecord* record_;
    QString id_;
};
