#pragma once

// The Nimbra effect's own parameter panel, shown by the parameter dock in place of the tree: the
// view, a row of eleven zone buttons, the extract channel, eleven sliders bound to the chosen
// zone's parameters, and a preview of that zone's weight rendered on the layer's input. Every
// edit goes through the parameter model, so it is undone like an edit in the tree: a slider's
// press-drag-release is one step, and a change without a press (a click on the groove, an arrow
// key, a wheel step, a typed value) is a step of its own, always on the slider's own parameter.
// The wheel scrolls the panel over a slider or the list that has no keyboard focus.

#include <QComboBox>
#include <QModelIndex>
#include <QPointer>
#include <QScrollArea>
#include <QSize>
#include <QVariant>
#include <memory>

#include "effectkit/effectUI.h"
#include "pellux/handles.h"
#include "pellux/parameterModel.h"

class ListParameter;
class Parameter;
class ProxyItem;
class QButtonGroup;
class QLabel;
class QRadioButton;
class RangeController;

// The extract channel's list.
class ExtractOnBox : public QComboBox {
    Q_OBJECT

public:
    using QComboBox::QComboBox;
};

class NimbraUI : public QScrollArea, public EffectUI {
    Q_OBJECT

public:
    static constexpr int kZones = 11;
    static constexpr int kRows = 11;
    // The view buttons' ids.
    enum ViewMode { ViewOutput = 0, ViewOriginal = 1, ViewZone = 2 };

    // The zone buttons' row length: two rows keep the panel narrow enough for the dock.
    static constexpr int kZonesPerRow = 6;

    NimbraUI();
    ~NimbraUI() override;

    // As wide as the content's narrowest layout with the vertical scroll bar beside it, so that
    // the dock holding the panel never has to scroll sideways.
    QSize minimumSizeHint() const override;

    // Binds the panel to the model's effect (null detaches: the sliders let go of the effect's
    // parameters and the preview goes). A second attach replaces the first.
    void attach(ParameterModel* model) override;

    int currentZone() const { return zone_; }
    int viewMode() const { return viewMode_; }
    RangeController* controller(int row) const { return rows_[row]; }
    QButtonGroup* viewGroup() const { return viewGroup_; }
    QButtonGroup* zoneGroup() const { return zoneGroup_; }
    ExtractOnBox* extractBox() const { return extract_; }
    QLabel* previewLabel() const { return preview_; }
    // The item that renders the zone preview; null while detached.
    ProxyItem* previewItem() const { return proxy_.get(); }
    QSize previewSize() const { return previewSize_; }

public slots:
    void onZone(int index);
    void onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void onBeginChange();
    void onEndChange();
    void onChanged(const QVariant& value);
    void onView(int index);
    void onExtract(int index);
    void updateProxy();
    void onPreviewChanged();

private:
    // The model's column-1 index of the parameter as the tree stands now; invalid when the
    // parameter has no row (or nothing is attached).
    QModelIndex valueIndex(const Parameter* parameter) const;
    // One change of the parameter through the model (an undoable step of its own, or the next
    // value of the gesture open on it).
    void write(Parameter* parameter, const QVariant& value);
    // The sending row controller's parameter, or null.
    Parameter* senderParameter() const;
    // Whether the parameter is the current zone's Position or Range.
    bool movesPreview(const Parameter* parameter) const;
    // Whether the preview was rendered with the parameter's current value.
    bool previewShows(const Parameter* parameter) const;
    void showViewMode();
    // Binds the sliders and the preview to the zone and checks its button; writes nothing.
    void showZone(int index);
    void release();

    Parameter* table_[kZones][kRows] = {};
    QSize previewSize_;
    QButtonGroup* viewGroup_;
    QButtonGroup* zoneGroup_;
    QRadioButton* zoneButtons_[kZones] = {};
    // The parameter of the slider gesture under way (press to release), null when none.
    Parameter* pending_ = nullptr;
    RangeController* rows_[kRows] = {};
    ExtractOnBox* extract_;
    QLabel* preview_;
    std::unique_ptr<ProxyItem> proxy_;
    int zone_ = -1;
    ListParameter* view_ = nullptr;
    ListParameter* use_ = nullptr;
    int viewMode_ = ViewOutput;
    // The attached effect, held so that the parameters the sliders point at live as long.
    EffectPtr effect_;
    // The model whose dataChanged this panel follows (null once that model went).
    QPointer<ParameterModel> connected_;
};

// The panel factory registered under "Nimbra".
EffectUI* createNimbraUI();
// Registers that factory; called once at start-up, before any window is made.
void registerNimbraUI();
