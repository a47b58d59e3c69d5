#pragma once

// The effect browser: one tab per category of the filter catalogue, each a list of its filters
// as thumbnails. It remembers the current category and whether the lists wrap.

#include <QTabWidget>

#include "pellux/handles.h"

class FilterView;
class Layer;
class QToolButton;

class CategoryView : public QTabWidget {
    Q_OBJECT

public:
    explicit CategoryView(QWidget* parent = nullptr);
    ~CategoryView() override;

    FilterView* page(int index) const;
    QToolButton* wrapButton() const { return wrapButton_; }

public slots:
    void onActiveLayer(Layer* layer);
    // Shows the tab that holds the preset's filter (a choice, or an undo or redo of one).
    void onPresetSelected(const PresetPtr& preset);
    void onWrap(bool on);

private:
    QToolButton* wrapButton_ = nullptr;
};
