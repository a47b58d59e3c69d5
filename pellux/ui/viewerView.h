#pragma once

// The main window's central content: a strip of zoom and comparison buttons above the
// comparing viewer, which sits inside a scroller with scroll bars and a "Zoom to Fit" corner
// button. It keeps the buttons' states in step with the zoom limits and the compare mode, and
// gives the viewer the host picture when the image is selected.

#include <QWidget>

#include "pellux/image.h"
class ImageViewer;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QToolButton;
class Viewer;

// Draws itself as a tool bar under the application style.
class ToolPanel : public QWidget {
    Q_OBJECT

public:
    explicit ToolPanel(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};

class ViewerScroller : public QWidget {
    Q_OBJECT

public:
    explicit ViewerScroller(QWidget* parent = nullptr);

    void setViewer(ImageViewer* viewer);
    ImageViewer* viewer() const { return viewer_; }
    QScrollBar* horizontalBar() const { return hbar_; }
    QScrollBar* verticalBar() const { return vbar_; }
    QPushButton* cornerButton() const { return corner_; }
    QSize sizeHint() const override;

public slots:
    void enableScrollBars(bool on);
    void updateScrollBars();
    void onHScroll(int value);
    void onVScroll(int value);
    void onReset();
    void onSliderPressed();
    void onSliderReleased();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ImageViewer* viewer_ = nullptr;
    QScrollBar* hbar_;
    QScrollBar* vbar_;
    QPushButton* corner_;
};

class ViewerView : public QWidget {
    Q_OBJECT

public:
    explicit ViewerView(QWidget* parent = nullptr);

    ViewerScroller* scroller() const { return scroller_; }
    Viewer* viewer() const { return viewer_; }
    QToolButton* zoomInButton() const { return zoomIn_; }
    QToolButton* zoomOutButton() const { return zoomOut_; }
    QToolButton* zoom100Button() const { return zoom100_; }
    QToolButton* zoomFitButton() const { return zoomFit_; }
    QToolButton* zoomRegionButton() const { return zoomRegion_; }
    QLineEdit* zoomLabel() const { return zoomLabel_; }
    QToolButton* sideBySideButton() const { return sideBySide_; }
    QToolButton* horizontalSplitButton() const { return hSplit_; }
    QToolButton* verticalSplitButton() const { return vSplit_; }
    QToolButton* cycleButton() const { return cycle_; }

public slots:
    void updateZoom();
    void onImageSelected(const Image* image);
    void onSideBySide(bool on);
    void onCyclePressed();
    void onCycleReleased();
    void onHorizontalSash(bool on);
    void onVerticalSash(bool on);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* addButton(QWidget* panel, const char* icon, const QString& tip,
                           const char* shortcut, bool checkable);
    void split(bool on, Qt::Orientation orientation);
    void fitPicture();

    ViewerScroller* scroller_;
    Viewer* viewer_;
    QToolButton* zoomIn_ = nullptr;
    QToolButton* zoomOut_ = nullptr;
    QToolButton* zoom100_ = nullptr;
    QToolButton* zoomFit_ = nullptr;
    QToolButton* zoomRegion_ = nullptr;
    QLineEdit* zoomLabel_ = nullptr;
    QToolButton* sideBySide_ = nullptr;
    QToolButton* hSplit_ = nullptr;
    QToolButton* vSplit_ = nullptr;
    QToolButton* cycle_ = nullptr;
    // The picture opens fitted and stays fitted while the window takes its size, until the
    // user zooms.
    bool keepFit_ = false;
    bool fitting_ = false;
};
