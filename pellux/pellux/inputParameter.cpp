/*
 * Points an image input record at a picture for one render.
 */
#include "pellux/inputParameter.h"

void InputParameter::setImage(const fx::PixelBufferPtr& image) {
    record()->v.input.image = image.get();
}
