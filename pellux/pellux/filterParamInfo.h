#pragma once

// Where an effect's parameter lives in the effect's chain of module instances. Every parameter
// the effect makes joins one of the parameter classes with this, so that the effect finds the
// record of any of its parameters.

#include "pellux/customParameter.h"
#include "pellux/imageParameter.h"
#include "pellux/inputParameter.h"
#include "pellux/listParameter.h"
#include "pellux/rangeParameter.h"

class FilterParamInfo {
public:
    FilterParamInfo(int plugin, int record) : pluginIndex(plugin), recordIndex(record) {}
    virtual ~FilterParamInfo() = default;

    int pluginIndex;  // position of the instance in the chain
    int recordIndex;  // index of the record in that instance
};

template <class P>
class FilterParam : public P, public FilterParamInfo {
public:
    FilterParam(const QString& id, fx::ParamRecord* record, int plugin, int recordIndex)
        : P(id, record), FilterParamInfo(plugin, recordIndex) {}
};

using Filter_InputParameter = FilterParam<InputParameter>;
using Filter_RangeParameter = FilterParam<RangeParameter>;
using Filter_ListParameter = FilterParam<ListParameter>;
using Filter_ImageParameter = FilterParam<ImageParameter>;
using Filter_CustomParameter = FilterParam<CustomParameter>;
using Filter_Parameter = FilterParam<Parameter>;
