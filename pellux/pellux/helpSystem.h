#pragma once

// Opens the plug-in's help: the pages in the folder "Help" beside the data files. An optional
// help library in the data folder shows topics when it is present; otherwise the start page
// opens in the desktop's browser, with the topic passed as query items "context" and "topic".

#include <QObject>
#include <QString>

class QLibrary;

class HelpSystem : public QObject {
    Q_OBJECT

public:
    // Becomes the current instance and starts the help library when there is one. `baseDir` is
    // the folder that holds "data/" and "Help/".
    HelpSystem(QObject* parent, const QString& baseDir, const QString& context);
    // Shuts the help library down and unloads it.
    ~HelpSystem() override;

    // The current instance, or null.
    static HelpSystem* instance();

    QString helpDir() const { return helpDir_; }
    QString context() const { return context_; }
    bool hasLibrary() const { return displayHelp_ != nullptr; }

    // Shows a topic through the help library, else opens the start page with the topic.
    void showTopic(const QString& topic);
    // Opens a page of the help folder in the browser.
    void showPage(const QString& page);

private:
    using StartupFn = void (*)(const char* helpUrl);
    using ShutdownFn = void (*)();
    using DisplayHelpFn = void (*)(const char* context, const char* topic);
    using DisplayContentsFn = void (*)();

    void loadLibrary();

    QString baseDir_;
    QString helpDir_;
    QString context_;
    QLibrary* library_ = nullptr;
    // Resolved from the library; null without one. They go with the library, so a later run
    // without it cannot call into a library that was unloaded.
    StartupFn startup_ = nullptr;
    ShutdownFn shutdown_ = nullptr;
    DisplayHelpFn displayHelp_ = nullptr;
    DisplayContentsFn displayContents_ = nullptr;
};
