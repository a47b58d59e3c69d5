#pragma once

#include "pellux/parameter.h"

// An image file record: the path of a picture an effect loads.
class ImageParameter : public Parameter {
public:
    using Parameter::Parameter;

    // The record's two extra texts. No module defines any (its two definition slots hold 0),
    // so both are null texts; a chosen file is then stored with its absolute path.
    QString extraText1() const;
    QString extraText2() const;
};
