#include "pellux/messages.h"

#include <QCoreApplication>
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

// Nobody to show the message to (a tool, a program without window): it goes to the log rather
// than nowhere.
void log(const QString& title, const QString& text) {
    qWarning("%s: %s", qUtf8Printable(title), qUtf8Printable(text));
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
        log(title(), text);
}
