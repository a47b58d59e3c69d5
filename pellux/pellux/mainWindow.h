#pragma once

// The plug-in's window over the document of a filter run. This is the small form of it: the
// document operations the filter run relies on, with Done and Cancel.

#include <QMainWindow>

class QIODevice;
class QSettings;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Restores the window's geometry and state and shows it (maximised the first time).
    void restoreSettings(QSettings& settings);
    void saveSettings(QSettings& settings) const;

    // Replaces the document with the preset XML on the device. A text that does not read, or
    // does not give exactly two layers, leaves the default two layers; a text that is not
    // preset XML at all changes nothing.
    void loadPreset(QIODevice* device);
    // Writes the document as preset XML; false when the device took less than all of it.
    bool savePreset(QIODevice* device) const;
    // Appends the layers "Original" and "Current" and makes "Current" the active, viewed layer.
    void createDefaultComposition();

    // Whether the window was closed with Done: only then is the effect rendered into the host.
    bool isAccepted() const { return accepted_; }

public slots:
    // Done: marks the window as accepted and closes it.
    void accept();

private:
    bool accepted_ = false;
};
