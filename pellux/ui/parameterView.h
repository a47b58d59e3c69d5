#pragma once

// The tree of the parameter model: names on the left, one live editor per parameter on the
// right (the controller's widget as the row's index widget), groups as expandable rows. Top
// groups open after every rebuild, nested ones start closed; hidden parameters have no row.
// Rows are as tall as their editors. The name column takes the longest label of the effect
// shown (within a limit) or the width the user dragged it to, kept in "parameters/nameWidth",
// and gives way to the editors: the value column never gets narrower than its widest editor
// needs at its least (a slider with its travel and its value field), and the tree never gets
// narrower than a short name column beside that, so no editor is ever out of sight sideways.
// The wheel scrolls the tree over every editor but the one with the keyboard focus.

#include <QItemSelection>
#include <QTreeView>

class EditorWheelFilter;
class ParameterModel;

class ParameterView : public QTreeView {
    Q_OBJECT

public:
    // Over the run's parameter model; installs the tree's controller factory.
    ParameterView();
    ~ParameterView() override;

    // The default width, or what the rows need to show their labels whole (within the limit)
    // when that is more.
    QSize sizeHint() const override;
    // What the rows need: the least name column beside the widest editor's least width, and
    // the vertical scroll bar.
    QSize minimumSizeHint() const override;
    ParameterModel* parameterModel() const;

    // The width the tree asks for: where the dock opens.
    static constexpr int kDefaultWidth = 380;
    // The widest the name column grows by itself to show a label whole.
    static constexpr int kNameWidthLimit = 200;
    // The characters of a label that show at least, after the indentation of the deepest row,
    // when the name column makes room for the editors (the row's tool tip holds it whole).
    static constexpr int kLeastNameCharacters = 10;
    // The narrowest the name column gets beside the editors.
    int leastNameWidth() const;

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
    // user made it when that is wider; either way no wider than leaves the editors their least
    // width (nameRoom). Applied once the view has a width.
    void fitNameColumn();
    // The widest the name column may be beside the editors at their least.
    int nameRoom() const;
    // The name column's width for the longest label, within the header's least and the limit.
    int fittedNameWidth() const;
    // The tree's width beside a name column of this width.
    int widthFor(int nameWidth) const;
    // The value column: the rest of the view, but never narrower than the widest editor's
    // minimum.
    void fitValueColumn();
    void onSectionResized(int section, int oldSize, int newSize);

    EditorWheelFilter* wheelFilter_;
    int userNameWidth_ = -1;
    bool userResized_ = false;
    int labelWidth_ = -1;
    int editorMinimum_ = 0;
    // How deep the deepest row lies: 0 for rows at the top.
    int deepest_ = 0;
    bool fitting_ = false;
};
