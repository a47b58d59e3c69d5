#pragma once

#include "effectkit/host.h"

// The framework's effect host: one static object, made while the plug-in loads. Shipped images
// lie in the data folder's "data/images".
class PelluxHost final : public fx::Host {
public:
    static PelluxHost* object();

    void imagePath(const char* library, const char* folder, const char* file, char* out) override;
};
