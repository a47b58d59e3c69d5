#pragma once

// The plug-in's own window for one filter run: a tool bar of the commands that act on the
// whole document (help, the panels, loading and saving ".preset" files, undo, redo, reset,
// Done), the viewer in the middle, the panels around it as docks, and a status bar with a
// progress bar. It converts the document to and from preset XML and asks about unsaved preset
// changes when it closes. The filter run makes it once the model's services exist, feeds it
// the recorded settings, runs the event loop until it closes and then reads the document and
// whether Done closed it.

#include <QList>
#include <QMainWindow>
#include <QString>

class QAction;
class QIODevice;
class QMenu;
class QProgressBar;
class QSettings;
class Dock;
class ParamDock;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // What reading preset XML came to.
    enum class LoadResult {
        Loaded,
        // Not preset XML (does not parse, or another root element): nothing was touched.
        NotPreset,
        // Preset XML, but not a document of exactly two layers: nothing was touched.
        BadDocument,
    };

    // Needs the run's globals, composition, effect and filter managers, job queue, selection
    // manager and undo history.
    MainWindow();
    ~MainWindow() override;

    // Geometry, dock and tool-bar state and the maximised state of the last run; shows the
    // window (maximised the first time).
    void restoreSettings(QSettings& settings);
    void saveSettings(QSettings& settings) const;
    // A stored window rectangle held inside a screen's available area: as large as fits, moved
    // in by the least distance. An empty area leaves the rectangle as it is.
    static QRect heldInside(const QRect& geometry, const QRect& available);

    // Replaces the document with the preset XML on the device once it has been read whole into
    // a document of its own and found good; pending thumbnails and the undo history go with the
    // old document. Anything else leaves the document and the history as they were.
    LoadResult loadPreset(QIODevice* device);
    // Writes the document as preset XML; false when the device took less than all of it.
    bool savePreset(QIODevice* device) const;
    // Appends the layers "Original" and "Current" and makes "Current" the active, viewed layer;
    // with a catalogue of one filter, "Current" takes that filter's default preset.
    static void createDefaultComposition();

    // The ".preset" file commands without their file dialogs. Failures are told to the user;
    // the document is replaced only by a good file.
    bool loadPresetFile(const QString& path);
    // Writes the document to the chosen name with its last extension replaced by ".preset";
    // returns the path written, or an empty text when it could not be written.
    QString savePresetFile(const QString& chosenPath);
    // The file a chosen name is saved as.
    static QString presetFileName(const QString& chosenPath);

    // True only when Done closed the window.
    bool isAccepted() const { return accepted_; }

    QAction* undoAction() const { return undoAction_; }
    QAction* redoAction() const { return redoAction_; }
    QProgressBar* progressBar() const { return progressBar_; }
    QMenu* windowsMenu() const { return windowsMenu_; }
    ParamDock* paramDock() const { return paramDock_; }

public slots:
    // Done: marks the window accepted and closes it.
    void onOk();
    void onLoad();
    void onSave();
    void onReset();
    void onHelp();
    void onFilterHelp();
    void updateUndo();
    void onShowViews();
    void onViewDock(QAction* action);
    void startProgress(const QString& text);
    void stopProgress();
    void doProgress(int value, int total);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildToolBar();
    void buildDocks();
    QString applicationName() const;
    // The folder the file dialogs start in.
    static QString startFolder();

    QAction* undoAction_ = nullptr;
    QAction* redoAction_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QMenu* windowsMenu_ = nullptr;
    ParamDock* paramDock_ = nullptr;
    // One checkable entry of the windows menu per dock, made the first time the menu opens.
    QList<QAction*> viewActions_;
    bool accepted_ = false;
};
