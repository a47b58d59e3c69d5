#pragma once

// The parameter tree's item delegate: the editors are index widgets, so it changes nothing.

#include <QItemDelegate>

class ParameterDelegate : public QItemDelegate {
public:
    using QItemDelegate::QItemDelegate;
};
