#pragma once

// Takes the place of the desktop's browser while it lives: file links that the code under test
// opens are collected instead of launched.

#include <QList>
#include <QObject>
#include <QUrl>

namespace vtest {

class BrowserCatcher : public QObject {
    Q_OBJECT

public:
    BrowserCatcher();
    ~BrowserCatcher() override;

    QList<QUrl> opened;

public slots:
    void open(const QUrl& url);
};

}  // namespace vtest
