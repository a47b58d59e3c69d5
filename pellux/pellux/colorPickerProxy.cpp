/*
 * Relays colour-sample requests; the constructor passes itself to its Singleton base.
 */
#include "pellux/colorPickerProxy.h"

ColorPickerProxy::ColorPickerProxy(QObject* parent)
    : QObject(parent), Singleton<ColorPickerProxy>(this) {}
