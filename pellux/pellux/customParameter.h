#pragma once

#include "pellux/parameter.h"

namespace fx {
struct Overlay;
struct OverlayEvent;
}  // namespace fx

// A custom record: its value is an object of the module's that gives and takes bytes and may
// draw handles on the viewer.
class CustomParameter : public Parameter {
public:
    // The default is the object's bytes at construction, or invalid when it has none.
    CustomParameter(const QString& id, fx::ParamRecord* record);

    QVariant value() const override;
    QVariant defaultValue() const override;
    // A byte array, or its stored text, goes to the object; true when it changed the value.
    // Any other value leaves the object alone and reports true.
    bool setValue(const QVariant& value) override;
    QVariant normalized(const QVariant& value) const override;

    void paintOverlay(fx::Overlay* overlay);
    bool overlayEvent(const fx::OverlayEvent& event, fx::Overlay* overlay);

protected:
    QVariant fromText(const QString& text) const override;

private:
    fx::CustomValue* object() const { return record()->v.custom.object; }
    QByteArray bytes() const;

    QVariant default_;
};
