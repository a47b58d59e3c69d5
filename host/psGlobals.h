#pragma once

// The framework's Globals as the plug-in answers them: the product's identity, the host image
// sources of the run, and display conversion through the host's colour management.

#include "host/photoshopSource.h"
#include "pellux/displayServices.h"
#include "pellux/globals.h"

struct PluginContext;

// Converts previews to the monitor's colours through the host's colour-space suite, when the
// run has one; otherwise the pixels stay as they are.
class PSDisplayServices : public DisplayServices {
public:
    QPixmap toPixmap(const QImage& image) override;
};

class PSGlobals : public Globals {
    Q_OBJECT

public:
    explicit PSGlobals(const PluginContext& context);
    ~PSGlobals() override;

    static PSGlobals* instance();

    QString shortName() const override;
    QString noticeText() const override;
    // The product icon, in the sizes the resources hold.
    QIcon applicationIcon() const override;
    DisplayServices* displayServices() const override;

    const PluginContext& context() const { return context_; }
    PhotoshopSource* targetSource() const override { return targetSource_; }
    PhotoshopSource* secondSource() const override { return secondSource_; }
    void setTargetSource(PhotoshopSource* source) { targetSource_ = source; }
    void setSecondSource(PhotoshopSource* source) { secondSource_ = source; }

    // The help context: short name and version, "Vorlix7.5"; a version "8.0" gives "Vorlix8".
    static QString helpContext(const char* shortName, const char* version);

private:
    const PluginContext& context_;
    PhotoshopSource* targetSource_ = nullptr;
    PhotoshopSource* secondSource_ = nullptr;
};
