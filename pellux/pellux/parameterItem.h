#pragma once

// One node of the parameter tree: it wraps a parameter of the current effect, owns its child
// items (a group's members) and its editor's controller, and passes what the controller
// reports on to the model.

#include <QList>
#include <QObject>
#include <QVariant>

class Parameter;
class ParameterModel;
class ParamController;

class ParameterItem : public QObject {
    Q_OBJECT

public:
    // Makes the controller of an item whose kind has an editor, with the item as its Qt parent
    // and its signals connected to the item; null for kinds without one. The user interface
    // installs it, so that the model itself knows no widget.
    using ControllerFactory = ParamController* (*)(ParameterItem* item);
    static void setControllerFactory(ControllerFactory factory);

    ParameterItem(ParameterModel* model, Parameter* parameter);
    ~ParameterItem() override;

    // The child must not be null; this item becomes its parent and owner.
    void appendChild(ParameterItem* child);

    ParameterModel* model() const { return model_; }
    Parameter* parameter() const { return parameter_; }
    const QList<ParameterItem*>& children() const { return children_; }
    ParameterItem* parentItem() const { return parentItem_; }

    QVariant value() const;
    QVariant data(int column, int role) const;
    Qt::ItemFlags flags(int column) const;
    // A group is hidden when every member is, so an empty group is hidden too.
    bool isHidden() const;
    // The editor's controller, made on first request (it goes with the item); null for groups,
    // inputs, custom values and hidden points, and while no factory is installed.
    ParamController* controller();
    // Lets the controller go (a view that showed its editor is gone); the next request makes
    // a new one.
    void dropController();

signals:
    void beginChange();
    void changed(QVariant value);
    void endChange();

public slots:
    void onValueChanged(const QVariant& value);

private:
    ParameterModel* model_;
    Parameter* parameter_;
    QList<ParameterItem*> children_;
    ParameterItem* parentItem_ = nullptr;
    ParamController* controller_ = nullptr;

    inline static ControllerFactory factory_ = nullptr;
};
