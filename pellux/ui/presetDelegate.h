#pragma once

// The delegate both browsers install: a thumbnail delegate as it stands.

#include "ui/proxyDelegate.h"

class PresetDelegate : public ProxyDelegate {
    Q_OBJECT

public:
    using ProxyDelegate::ProxyDelegate;
};
