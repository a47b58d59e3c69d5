#pragma once

// The model's view of one image effect: typed parameters, presets applied to it and taken from
// it, its part of the preset XML, and a render that writes the effect into a proxy's buffer
// with progress and cancel. Change signals go out around every change of values.

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>

#include "effectkit/renderInfo.h"
#include "pellux/handles.h"

class InputParameter;
class Parameter;
class QDomElement;

class Effect : public QObject, public RefCountBase {
    Q_OBJECT

public:
    // The caller's side of a render: scale, mode, seed, sticky cancel, and its progress, cancel
    // and source tiles.
    using RenderInfo = fx::RenderCaller;

    // The object name is the effect's id, the registry id of its module.
    explicit Effect(const QString& name);
    ~Effect() override;

    QString name() const { return objectName(); }

    // Appends one "parameter" element per parameter that has an id.
    virtual bool save(QDomElement& element) const;
    // Reads the "parameter" children by id (unknown ids are skipped), then lets the module
    // set up what depends on its notifying parameters; the values read win over what the
    // module filled in. No signals.
    virtual bool load(const QDomElement& element);
    // The same for values by id.
    void loadValues(const QMap<QString, QVariant>& values);
    // The same effect with the module's defaults; callers apply values afterwards.
    virtual EffectPtr clone() const = 0;
    // Gives the effect the values a silent load of the preset into a new effect gives (what the
    // preset names, every other value at its default or as the module fills it in), and
    // signals the change. Ids the effect does not have are skipped.
    virtual void applyPreset(const PresetPtr& preset);
    // The values that differ from their defaults.
    virtual PresetPtr currentPreset() const = 0;
    // The source rectangle needed to render `destination`: it grown by the effect's margins.
    virtual void sourceRect(fx::Rect& out, const ProxyPtr& proxy, const fx::Rect& destination,
                            RenderInfo& caller);
    // Renders in place into the proxy's buffer: `bufferRect` of the buffer, which lies at
    // `regionRect` of the picture. False when it was canceled or could not run.
    virtual bool render(const ProxyPtr& proxy, const fx::Rect& regionRect,
                        const fx::Rect& bufferRect, RenderInfo& caller) = 0;
    virtual int parameterCount() const = 0;
    // Parameter i, or null outside 0..count - 1.
    virtual Parameter* parameter(int i) const = 0;
    // The parameter with that id, or null.
    virtual Parameter* parameter(const QString& id) const;
    virtual Parameter* mainParameter() const;
    // Tells the module that the parameter changed.
    virtual void parameterChanged(Parameter* parameter);
    virtual bool hasFlag40() const;
    virtual int inputCount() const;
    virtual InputParameter* input(int i) const;
    // Sets one value with change signals, when it differs from the current one. A group's open
    // state is set without signals. An id the effect does not have is ignored.
    virtual void setValue(const QString& id, const QVariant& value);

signals:
    void beginChange();
    void changed();

public slots:
    virtual void invalidate();

private:
    // Writes values through `write` (which answers the parameters it changed), lets the
    // module follow, and writes them again so that they win.
    void takeValues(const std::function<QList<Parameter*>()>& write);
};
