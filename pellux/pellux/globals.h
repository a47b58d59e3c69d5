#pragma once

// What the framework knows of its surroundings: where the data files beside the plug-in lie,
// the user's data folder, the application's names and icon, the image-to-pixmap service and the
// shared parameter model. The host bridge derives its own class and creates the one instance at
// the start of each filter run.

#include <QIcon>
#include <QObject>
#include <QString>

#include "pellux/singleton.h"

class DisplayServices;
class ImageSource;
class ParameterModel;

class Globals : public QObject, public Singleton<Globals> {
    Q_OBJECT

public:
    // Registers the instance and creates the colour-picker proxy as its child, so that it
    // lives exactly as long.
    Globals();
    ~Globals() override;

    // The application folder (one level up when it is named "debug" or "release"), "/" and
    // the relative path.
    virtual QString dataFilePath(const QString& relative) const;
    // The data folder with a trailing "/".
    virtual QString dataDir() const;
    virtual QString shortName() const = 0;
    // The legal notice line of the About dialog.
    virtual QString noticeText() const = 0;
    virtual QString applicationName() const;
    virtual QIcon applicationIcon() const = 0;
    virtual QString numberedShortName() const;
    virtual DisplayServices* displayServices() const;
    // The run's picture sources: the target layer, and the second layer for effects with two
    // image inputs. Null where the run has none (the base has none).
    virtual ImageSource* targetSource() const { return nullptr; }
    virtual ImageSource* secondSource() const { return nullptr; }

    // The same text as noticeText.
    QString copyright() const { return noticeText(); }

    // The one parameter model, made on first request.
    ParameterModel* parameterModel();

    // The folder of the plug-in file: the executable is the host's, so the host bridge sets it
    // at the start of a run. It outlives runs.
    static void setApplicationDir(const QString& path);
    // The folder set above, else the running executable's.
    static QString applicationDir();
    // dataFilePath as the framework computes it, with or without a Globals instance.
    static QString defaultDataFilePath(const QString& relative);
    // The per-user data folder (the settings folder, then organisation and application
    // name), created with its parents when missing.
    static QString userDataDir();

private:
    ParameterModel* parameterModel_ = nullptr;
};
