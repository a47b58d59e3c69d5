// Acts on the plug-in's main window as a user would, inside the stand-in host program started
// with --dialog. The library is preloaded into filterhost (LD_PRELOAD) and hooks every Qt
// application the plug-in makes; once the main window shows, it runs the script in
// VORLIX_WINDOW_DRIVER, steps separated by ";", one step per tick:
//   "filter:NAME"     clicks that filter in the Filters dock (its tab brought forward first);
//   "preset:NAME"     clicks that entry of the Presets dock;
//   "rename:OLD=NEW"  renames an entry through its context menu and the editor in place;
//   "delete:NAME", "default:NAME"
//                     chooses Delete or Make Default in the context menu of that entry;
//   "restore"         chooses Restore Factory Defaults and answers Yes (then OK);
//   "list"            prints the Presets dock's entries ("presets: A|B|C") to stderr;
//   "answer:yes"      answers Yes to the question on the way out ("Save preset changes?"),
//                     which is answered No otherwise;
//   "done"            clicks the Done button of the tool bar;
//   "cancel"          closes the window with its close box.
// Menus and boxes are answered on a timer of their own. A step that cannot be done prints "driver: cannot NAME" and closes the window. Nothing else
// of the plug-in knows of it.

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <cstdio>
#include <memory>

namespace {

QWidget* shownMainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("MainWindow") && widget->isVisible())
            return widget;
    return nullptr;
}

QToolButton* toolButton(QWidget* window, const QString& text) {
    for (QToolButton* button : window->findChildren<QToolButton*>())
        if (button->text() == text) return button;
    return nullptr;
}

// The lists of one class (by its class name), and an entry of them by its text.
QList<QListWidget*> lists(QWidget* window, const char* className) {
    QList<QListWidget*> found;
    for (QListWidget* list : window->findChildren<QListWidget*>())
        if (list->inherits(className)) found << list;
    return found;
}

QListWidgetItem* entry(QListWidget* list, const QString& text) {
    const QList<QListWidgetItem*> items = list->findItems(text, Qt::MatchExactly);
    return items.isEmpty() ? nullptr : items.first();
}

QPoint centreOf(QListWidget* list, QListWidgetItem* item) {
    list->scrollToItem(item);
    return list->visualItemRect(item).center();
}

void clickAt(QWidget* target, const QPoint& point) {
    const QPointF local(point);
    const QPointF global(target->mapToGlobal(point));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

void pressKey(QWidget* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

struct Driver {
    QStringList steps;
    int next = 0;
    bool busy = false;
    bool finished = false;
    // The entry of the next popup menu to choose, and the answers of the next message boxes.
    QString menuEntry;
    QList<QMessageBox::StandardButton> answers;
    QMessageBox::StandardButton closeAnswer = QMessageBox::No;

    bool answerPopup() {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return false;
        const QString wanted = std::exchange(menuEntry, QString());
        for (QAction* action : menu->actions())
            if (action->text() == wanted && action->isEnabled()) {
                menu->setActiveAction(action);
                pressKey(menu, Qt::Key_Return);
                return true;
            }
        menu->close();
        return true;
    }

    bool answerBox() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return false;
        QMessageBox::StandardButton answer = closeAnswer;
        if (!answers.isEmpty()) answer = answers.takeFirst();
        if (QAbstractButton* button = box->button(answer))
            button->click();
        else if (QAbstractButton* no = box->button(QMessageBox::No))
            no->click();
        else
            box->done(QMessageBox::Ok);
        return true;
    }

    void contextMenu(QListWidget* list, QListWidgetItem* item, const QString& choice) {
        menuEntry = choice;
        const QPoint point = centreOf(list, item);
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, list->viewport()->mapToGlobal(point));
        QApplication::sendEvent(list->viewport(), &event);
    }

    // One step; false when it could not be done.
    bool run(QWidget* window, const QString& step) {
        const QString verb = step.section(QLatin1Char(':'), 0, 0).trimmed();
        const QString argument = step.section(QLatin1Char(':'), 1).trimmed();
        if (verb == QLatin1String("done")) {
            QToolButton* done = toolButton(window, QStringLiteral("Done"));
            if (!done) return false;
            done->click();
            return true;
        }
        if (verb == QLatin1String("cancel")) {
            window->close();
            return true;
        }
        if (verb == QLatin1String("answer")) {
            closeAnswer = argument == QLatin1String("yes") ? QMessageBox::Yes : QMessageBox::No;
            return true;
        }
        if (verb == QLatin1String("filter")) {
            for (QListWidget* list : lists(window, "FilterView")) {
                QListWidgetItem* item = entry(list, argument);
                if (!item) continue;
                for (QWidget* p = list->parentWidget(); p; p = p->parentWidget())
                    if (auto* tabs = qobject_cast<QTabWidget*>(p)) {
                        tabs->setCurrentWidget(list);
                        break;
                    }
                clickAt(list->viewport(), centreOf(list, item));
                return true;
            }
            return false;
        }
        const QList<QListWidget*> presetLists = lists(window, "PresetView");
        QListWidget* presets = presetLists.isEmpty() ? nullptr : presetLists.first();
        if (!presets) return false;
        if (verb == QLatin1String("list")) {
            QStringList names;
            for (int row = 0; row < presets->count(); ++row) names << presets->item(row)->text();
            std::fprintf(stderr, "presets: %s\n", qPrintable(names.join(QLatin1Char('|'))));
            return true;
        }
        if (verb == QLatin1String("restore")) {
            if (presets->count() == 0) return false;
            answers = {QMessageBox::Yes, QMessageBox::Ok};
            contextMenu(presets, presets->item(0), QStringLiteral("Restore Factory Defaults"));
            return true;
        }
        const QString name = verb == QLatin1String("rename") ? argument.section('=', 0, 0) : argument;
        QListWidgetItem* item = entry(presets, name);
        if (!item) return false;
        if (verb == QLatin1String("preset")) {
            clickAt(presets->viewport(), centreOf(presets, item));
            return true;
        }
        if (verb == QLatin1String("delete")) {
            contextMenu(presets, item, QStringLiteral("Delete"));
            return true;
        }
        if (verb == QLatin1String("default")) {
            contextMenu(presets, item, QStringLiteral("Make Default"));
            return true;
        }
        if (verb == QLatin1String("rename")) {
            contextMenu(presets, item, QStringLiteral("Rename"));
            auto* editor = presets->viewport()->findChild<QLineEdit*>();
            if (!editor) return false;
            editor->setText(argument.section('=', 1));
            pressKey(editor, Qt::Key_Return);
            return true;
        }
        return false;
    }

    // Boxes and menus are answered as they come, by a timer of their own: Qt does not fire a
    // timer again while its own handler waits in the menu or box that a step opened.
    void answer() {
        if (!answerPopup()) answerBox();
    }

    // One step at a time.
    void tick() {
        if (busy || finished || QApplication::activePopupWidget() ||
            QApplication::activeModalWidget())
            return;
        QWidget* window = shownMainWindow();
        if (!window || next >= steps.size()) return;
        const QString step = steps.at(next++);
        busy = true;
        const bool ok = run(window, step);
        busy = false;
        if (!ok) {
            std::fprintf(stderr, "driver: cannot %s\n", qPrintable(step));
            finished = true;
            window->close();
        }
    }
};

void onApplication() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    const QString script = qEnvironmentVariable("VORLIX_WINDOW_DRIVER");
    if (script.isEmpty()) return;
    auto driver = std::make_shared<Driver>();
    for (const QString& step : script.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!step.trimmed().isEmpty()) driver->steps << step.trimmed();
    auto* steps = new QTimer(QCoreApplication::instance());
    steps->setInterval(20);
    QObject::connect(steps, &QTimer::timeout, steps, [driver] { driver->tick(); });
    steps->start();
    auto* answers = new QTimer(QCoreApplication::instance());
    answers->setInterval(20);
    QObject::connect(answers, &QTimer::timeout, answers, [driver] { driver->answer(); });
    answers->start();
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(onApplication)
