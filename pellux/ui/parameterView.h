#pragma once

// The tree of the parameter model: names on the left, one live editor per parameter on the
// right (the controller's widget as the row's index widget), groups as expandable rows. Top
// groups open after every rebuild, nested ones start closed; hidden parameters have no row.
// The name column takes the longest label of the effect shown (within a limit) or the width
// the user dragged it to, kept in "parameters/nameWidth"; the value column never gets narrower
// than its editors need, so that a slider keeps its travel and a narrow dock scrolls sideways.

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

    // The narrowest the tree gets: room for the names and a slider with travel.
    static constexpr int kMinimumWidth = 240;
    // The width the tree asks for: where the dock opens.
    static constexpr int kDefaultWidth = 380;
    // The widest the name column grows by itself to show a label whole.
    static constexpr int kNameWidthLimit = 200;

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
    // The name column: wide enough for the longest label (up to the limit), or as wide as the
    // user made it when that is wider; the user's width is held between the header's smallest
    // section and the view's width less that. Applied once the view has a width.
    void fitNameColumn();
    // The value column: the rest of the view, but never narrower than the widest editor's
    // minimum.
    void fitValueColumn();
    void onSectionResized(int section, int oldSize, int newSize);

    int userNameWidth_ = -1;
    bool userResized_ = false;
    int labelWidth_ = -1;
    int editorMinimum_ = 0;
    bool fitting_ = false;
};
