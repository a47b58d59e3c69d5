#pragma once

// The tree of the parameter model: names on the left, one live editor per parameter on the
// right (the controller's widget as the row's index widget), groups as expandable rows. Top
// groups open after every rebuild, nested ones start closed; hidden parameters have no row.
// The name column's width is kept in "parameters/nameWidth", held inside the view.

#include <QItemSelection>
#include <QTreeView>

class ParameterModel;

class ParameterView : public QTreeView {
    Q_OBJECT

public:
    // Over the run's parameter model; installs the tree's controller factory.
    ParameterView();
    ~ParameterView() override;

    QSize sizeHint() const override;
    ParameterModel* parameterModel() const;

public slots:
    void onRowsInserted(const QModelIndex& parent, int first, int last);
    void onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void onPreBuild();
    void onEndBuild();
    void onCollapsed(const QModelIndex& index);
    void onExpanded(const QModelIndex& index);
    void onEffect();
    void onSelection(const QItemSelection& selected, const QItemSelection& deselected);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The stored name width, held between the header's smallest section and the view's width
    // less that; applied once the view has a width.
    void applyNameWidth();

    int storedNameWidth_ = -1;
};
