#pragma once

// The model's messages to the user: critical errors and notices in a message box titled with
// the application name, with a single OK button and no parent window. Tests and headless
// programs install a handler of their own in place of the box.

#include <QString>
#include <functional>

class Messages {
public:
    enum class Kind { Critical, Information };
    using Handler = std::function<void(Kind kind, const QString& title, const QString& text)>;

    static void critical(const QString& text);
    static void information(const QString& text);

    // Installs a handler (an empty one restores the message box) and returns the one before.
    static Handler setHandler(Handler handler);

private:
    static void show(Kind kind, const QString& text);
};
