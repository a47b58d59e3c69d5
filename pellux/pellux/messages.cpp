#include "pellux/messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QtGlobal>

#include "pellux/globals.h"

namespace {

Messages::Handler& installed() {
    static Messages::Handler handler;
    return handler;
}

QString title() {
    const Globals* globals = Globals::instance();
    return globals ? globals->applicationName() : QCoreApplication::applicationName();
}

void showBox(Messages::Kind kind, const QString& title, const QString& text) {
    // A box needs a widget application; without one (a replay without window, a tool) the
    // message goes to the log rather than nowhere.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        qWarning("%s: %s", qUtf8Printable(title), qUtf8Printable(text));
        return;
    }
    QMessageBox box(
        kind == Messages::Kind::Critical ? QMessageBox::Critical : QMessageBox::Information, title,
        text, QMessageBox::Ok);
    box.exec();
}

}  // namespace

void Messages::critical(const QString& text) {
    show(Kind::Critical, text);
}

void Messages::information(const QString& text) {
    show(Kind::Information, text);
}

Messages::Handler Messages::setHandler(Handler handler) {
    Handler previous = std::move(installed());
    installed() = std::move(handler);
    return previous;
}

void Messages::show(Kind kind, const QString& text) {
    const Handler& handler = installed();
    if (handler)
        handler(kind, title(), text);
    else
        showBox(kind, title(), text);
}
