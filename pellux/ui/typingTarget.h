#pragma once

// Marks a widget that takes typed characters (a list that finds its entries by their first
// letters): while it has the focus, a plain printable key goes to it even where a shortcut of
// the window uses the same key without a modifier (the viewer's one-letter zoom keys). Keys
// with Ctrl, Alt or Meta, and keys without text (F1, the arrows), stay the window's; so does
// every key while another widget has the focus. Text fields need no mark: they claim their
// typing themselves.

#include <QObject>

class QWidget;

class TypingTarget : public QObject {
    Q_OBJECT

public:
    // Marks the widget; the mark lives as long as the widget.
    static void install(QWidget* widget);

    // Whether a key event carries text the widget should have before any shortcut.
    static bool isTyping(const class QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TypingTarget(QObject* parent);
};
