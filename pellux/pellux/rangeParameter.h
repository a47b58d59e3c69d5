#pragma once

#include "pellux/parameter.h"

// A range record: a double between a minimum and a maximum, or an integer range.
class RangeParameter : public Parameter {
public:
    using Parameter::Parameter;

    double minimum() const;
    double maximum() const;
    // The stored double itself (value() rounds an integer range).
    double rangeValue() const;
    // The slider background style bits of the record.
    uint32_t styleFlags() const;
    // Digits after the point: 0 for an integer range.
    int decimals() const;
};
