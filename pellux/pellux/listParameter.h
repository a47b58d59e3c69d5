#pragma once

#include "pellux/parameter.h"

// A list record: one of a fixed set of item texts.
class ListParameter : public Parameter {
public:
    using Parameter::Parameter;

    int count() const;
    // Item text i; empty for an index outside the list.
    QString itemName(int i) const;
    int currentIndex() const;
};
