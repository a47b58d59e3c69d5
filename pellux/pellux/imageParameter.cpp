/*
 * Both extra texts of an image file record are null texts.
 */
#include "pellux/imageParameter.h"

QString ImageParameter::extraText1() const {
    return QString();
}

QString ImageParameter::extraText2() const {
    return QString();
}
