#pragma once

#include "pellux/parameter.h"

// An image input record: the picture an effect reads during one render.
class InputParameter : public Parameter {
public:
    using Parameter::Parameter;

    // Points the record at the buffer, or at nothing, without taking a reference: the caller
    // keeps the buffer alive for the render it was set for.
    void setImage(const fx::PixelBufferPtr& image);
};
