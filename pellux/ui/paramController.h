#pragma once

// Binds one parameter to one editing widget: refresh() fills the widget from the parameter and
// enables it with the parameter; what the user does becomes beginChange() when a gesture
// starts, changed(value) for each new value and endChange() when it ends. A controller never
// writes the parameter on a user action, and every path to changed() first compares with the
// parameter's value, so a refresh never produces a change. The widget belongs to whoever shows
// it (the view, a panel); the controller only watches it, and deletes it only when nobody took
// it.

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QWidget>

class Parameter;
class ParameterItem;

class ParamController : public QObject {
    Q_OBJECT

public:
    ParamController(Parameter* parameter, QObject* parent);
    ~ParamController() override;

    // The controller for an item of the parameter tree, made by the parameter's kind with the
    // item as its owner and its signals connected to the item; null for kinds without one.
    static ParamController* create(ParameterItem* item);

    Parameter* parameter() const { return parameter_; }
    QWidget* widget() const { return widget_; }

    // Rebinds to another parameter (null too); the caller refreshes afterwards.
    virtual void setParameter(Parameter* parameter);
    virtual QVariant value() const;
    // Writes the parameter directly, without a command.
    virtual void setValue(const QVariant& value);

signals:
    void beginChange();
    void changed(QVariant value);
    void endChange();

public slots:
    // Shows the parameter's value (subclasses) and enables the widget with the parameter.
    virtual void refresh();

protected:
    void setWidget(QWidget* widget) { widget_ = widget; }

private:
    Parameter* parameter_;
    QPointer<QWidget> widget_;
};
