/*
 * Reads a range parameter's limits, value, slider style bits and decimals straight from its
 * record.
 */
#include "pellux/rangeParameter.h"

double RangeParameter::minimum() const {
    return record()->v.range.minimum;
}

double RangeParameter::maximum() const {
    return record()->v.range.maximum;
}

double RangeParameter::rangeValue() const {
    return record()->v.range.value;
}

uint32_t RangeParameter::styleFlags() const {
    // The mask keeps only the slider-style bits and drops the record's other flags.
    return record()->flags & fx::ParamSliderStyleMask;
}

int RangeParameter::decimals() const {
    return record()->hasFlag(fx::ParamInteger) ? 0 : record()->v.range.decimals;
}
