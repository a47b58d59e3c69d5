#pragma once

// The model's messages to the user: critical errors and notices, titled with the application
// name. The model shows no window of its own: whoever runs it installs the handler that shows
// them (the filter run's message boxes, a test's catcher); without one they go to the log.

#include <QString>
#include <functional>

class Messages {
public:
    enum class Kind { Critical, Information };
    using Handler = std::function<void(Kind kind, const QString& title, const QString& text)>;

    static void critical(const QString& text);
    static void information(const QString& text);

    // Installs a handler (an empty one restores the log) and returns the one before.
    static Handler setHandler(Handler handler);

private:
    static void show(Kind kind, const QString& text);
};
