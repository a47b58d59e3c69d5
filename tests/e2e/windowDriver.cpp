// Acts on the plug-in's main window as a user would, inside the stand-in host program started
// with --dialog. The library is preloaded into filterhost (LD_PRELOAD) and hooks every Qt
// application the plug-in makes; once the main window shows, it runs the script that
// VORLIX_WINDOW_DRIVER holds: steps separated by ";", one step at a time, each once the one
// before has come back and the events it left are handled.
//   "done"                 clicks the Done button of the tool bar;
//   "cancel"               closes the window with its close box;
//   "set LABEL=TEXT"       types TEXT into the value field of the parameter row named LABEL and
//                          presses Return; on a list row it chooses the item TEXT with the keys;
//   "type LABEL=TEXT"      types TEXT into the field without pressing Return;
//   "drag LABEL=DX"        presses the row's slider handle, moves it DX pixels in ten moves and
//                          releases it;
//   "check LABEL", "uncheck LABEL"   clicks the row's check box when it is not so already;
//   "colour LABEL=#rrggbb" clicks the row's colour swatch and answers the colour dialog;
//   "file LABEL=PATH"      clicks the row's "Browse..." button and answers the file dialog;
//   "undo", "redo"         presses Ctrl+Z, Ctrl+Y;
//   "reset", "add"         clicks the Parameters dock's "Reset to Defaults", "Add Preset";
//   "filter:NAME"          clicks that filter in the Filters dock (its tab brought forward first);
//   "preset:NAME"          clicks that entry of the Presets dock;
//   "rename:OLD=NEW"       renames an entry through its context menu and the editor in place;
//   "delete:NAME", "default:NAME"
//                          chooses Delete or Make Default in the context menu of that entry;
//   "restore"              chooses Restore Factory Defaults and answers Yes (then OK);
//   "list"                 prints the Presets dock's entries ("presets: A|B|C") to stderr;
//   "answer:yes"           answers Yes to the question on the way out ("Save preset
//                          changes?"), which is answered No otherwise ("answer:no");
//   "viewer"               works the viewer: the keys "h" (100 %), "i" (zoom in, to the limit),
//                          "o" and "f", then its side-by-side, horizontal split and A/B
//                          buttons; grabs the viewer after each step and writes
//                          "viewer: <step> <ms> ms <zoom label>" lines to stderr (with
//                          "transparent" where a grabbed pixel is not opaque, and "split
//                          unfiltered to column X of W", the first column where the split
//                          differs from the original held by A/B), then clicks Done.
// The viewer's single steps (each reports on stderr as "viewer: ..."):
//   "key:LETTER"           types the one-letter key of a viewer button (h, i, o, f) on the
//                          window; reports "viewer: key LETTER <zoom label>";
//   "compare:MODE"         side, hsplit, vsplit or none: leaves only that compare button
//                          checked (none: no button);
//   "grab:PATH", "grab-original:PATH"
//                          saves what the viewer shows as PATH (PNG), the second with the A/B
//                          button held; reports "viewer: grab PATH <ms> ms <zoom label>" and
//                          transparency as the "viewer" step does;
//   "handle:DX,DY"         moves the pointer over the viewer, row by row, until it shows the
//                          pointing hand of a point handle, presses on the handle's centre, moves
//                          DX,DY pixels in ten moves and releases; reports "viewer: handle X,Y ->
//                          X2,Y2", where the handle was and where it shows afterwards;
//   "sample:LABEL=DX,DY"   presses the picker of the colour row LABEL, moves the pointer over the
//                          viewer and clicks DX,DY pixels from its centre; reports "viewer: sample
//                          X,Y shows #rrggbb", the pixel shown there before the click.
// The Nimbra panel (shown in place of the tree for that effect; rows found by their label):
//   "panel zone N"         clicks zone button N;
//   "panel view NAME"      clicks the view button NAME (Output, Original, Zone) on its indicator;
//                          the step fails unless the button is then the one checked;
//   "panel extract NAME"   chooses the Extract On item NAME with the keys;
//   "panel set LABEL=TEXT" types TEXT into the row's value field and presses Return;
//   "panel drag LABEL=DX"  drags the row's slider handle DX pixels, as "drag" does;
//   "panel key LABEL=KEY"  presses Up, Down, PageUp or PageDown on the row's slider (no press);
//   "panel preview"        waits up to two seconds for the zone preview to show another picture
//                          than at the last "panel preview" and writes "panel: preview changed"
//                          or "panel: preview unchanged" to stderr;
//   "panel shot PATH"      writes a picture of the panel's whole content to PATH.
// Rows are found by their name in the parameter tree, the first in tree order. A step that
// cannot be done (no such row, no such item) is reported on stderr and the window is closed,
// so that the run ends as cancelled. A question box that the window asks on its way out
// ("Save preset changes?") is answered No unless "answer:yes" came before, information boxes OK;
// a context menu a step opens is answered with the entry the step chose. Nothing else of the
// plug-in knows of it: widgets are found by their Qt class names.

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QImage>
#include <QElapsedTimer>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QWidget>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

namespace {

// What the Nimbra panel's steps remember between steps.
struct PanelState {
    QImage preview;  // what the preview showed at the last "panel preview"
};

struct Driver {
    QStringList steps;
    int next = 0;
    bool busy = false;
    bool started = false;
    QColor colour;
    QString file;
    // The entry of the next context menu to choose, the answers of the next message boxes and
    // the answer to the question on the way out.
    QString menuEntry;
    QList<QMessageBox::StandardButton> answers;
    QMessageBox::StandardButton closeAnswer = QMessageBox::No;
    PanelState panel;
};

QWidget* shownMainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("MainWindow") && widget->isVisible())
            return widget;
    return nullptr;
}

QToolButton* toolButton(QWidget* window, const QString& text) {
    for (QToolButton* button : window->findChildren<QToolButton*>())
        if (button->text() == text || button->toolTip() == text) return button;
    return nullptr;
}

void key(QWidget* target, int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
         const QString& text = QString());

// Chooses the wanted entry of the context menu on show (or closes it); false when none is up.
bool answerPopup(Driver& driver) {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return false;
    const QString wanted = std::exchange(driver.menuEntry, QString());
    for (QAction* action : menu->actions())
        if (action->text() == wanted && action->isEnabled()) {
            menu->setActiveAction(action);
            key(menu, Qt::Key_Return);
            return true;
        }
    menu->close();
    return true;
}

// Answers the menu, box or dialog on show; false when none is up.
bool answerModal(Driver& driver) {
    if (answerPopup(driver)) return true;
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return false;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        QMessageBox::StandardButton answer = driver.closeAnswer;
        if (!driver.answers.isEmpty()) answer = driver.answers.takeFirst();
        if (QAbstractButton* button = box->button(answer))
            button->click();
        else if (QAbstractButton* no = box->button(QMessageBox::No))
            no->click();
        else
            box->done(QMessageBox::Ok);
    } else if (auto* colours = qobject_cast<QColorDialog*>(modal)) {
        colours->setCurrentColor(driver.colour);
        colours->accept();
    } else if (auto* files = qobject_cast<QFileDialog*>(modal)) {
        files->selectFile(driver.file);
        static_cast<QDialog*>(files)->accept();
    } else {
        return false;
    }
    return true;
}

QTreeView* parameterTree(QWidget* window) {
    for (QTreeView* tree : window->findChildren<QTreeView*>())
        if (tree->inherits("ParameterView")) return tree;
    return nullptr;
}

QModelIndex findRow(const QAbstractItemModel* model, const QString& label,
                    const QModelIndex& parent) {
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex name = model->index(row, 0, parent);
        if (model->data(name, Qt::DisplayRole).toString() == label)
            return model->index(row, 1, parent);
        const QModelIndex inner = findRow(model, label, name);
        if (inner.isValid()) return inner;
    }
    return QModelIndex();
}

// The editor widget on the row named label.
QWidget* editorOf(QWidget* window, const QString& label) {
    QTreeView* tree = parameterTree(window);
    if (!tree) return nullptr;
    const QModelIndex value = findRow(tree->model(), label, QModelIndex());
    return value.isValid() ? tree->indexWidget(value) : nullptr;
}

template <class W>
W* part(QWidget* editor) {
    if (!editor) return nullptr;
    if (auto* self = qobject_cast<W*>(editor)) return self;
    return editor->findChild<W*>();
}

void key(QWidget* target, int code, Qt::KeyboardModifiers modifiers, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, code, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, code, modifiers, text);
    QApplication::sendEvent(target, &release);
}

void typeInto(QLineEdit* edit, const QString& text, bool pressReturn) {
    edit->setFocus(Qt::MouseFocusReason);
    edit->selectAll();
    for (const QChar c : text) key(edit, 0, Qt::NoModifier, QString(c));
    if (pressReturn) key(edit, Qt::Key_Return);
}

void mouse(QWidget* target, QEvent::Type type, const QPoint& at, Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

void click(QWidget* target, const QPoint& at) {
    mouse(target, QEvent::MouseButtonPress, at, Qt::LeftButton);
    mouse(target, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

bool drag(QAbstractSlider* bar, int dx) {
    auto* slider = qobject_cast<QSlider*>(bar);
    if (!slider) return false;
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->value();
    option.orientation = slider->orientation();
    const QPoint start =
        slider->style()
            ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
            .center();
    mouse(slider, QEvent::MouseButtonPress, start, Qt::LeftButton);
    for (int i = 1; i <= 10; ++i)
        mouse(slider, QEvent::MouseMove, start + QPoint(dx * i / 10, 0), Qt::LeftButton);
    mouse(slider, QEvent::MouseButtonRelease, start + QPoint(dx, 0), Qt::NoButton);
    return true;
}

bool chooseItem(QComboBox* combo, const QString& text) {
    const int wanted = combo->findText(text);
    if (wanted < 0) return false;
    combo->setFocus(Qt::MouseFocusReason);
    while (combo->currentIndex() < wanted) key(combo, Qt::Key_Down);
    while (combo->currentIndex() > wanted) key(combo, Qt::Key_Up);
    return true;
}

QWidget* childOfClass(QWidget* root, const char* className) {
    for (QWidget* w : root->findChildren<QWidget*>())
        if (qstrcmp(w->metaObject()->className(), className) == 0) return w;
    return nullptr;
}

QToolButton* buttonByTip(QWidget* window, const char* tip) {
    for (QToolButton* button : window->findChildren<QToolButton*>())
        if (button->toolTip() == QLatin1String(tip)) return button;
    return nullptr;
}

void report(const QString& line) {
    std::fprintf(stderr, "viewer: %s\n", qPrintable(line));
}

QString zoomLabel(QWidget* viewer) {
    for (QWidget* w = viewer; w; w = w->parentWidget())
        for (QLineEdit* edit : w->findChildren<QLineEdit*>())
            if (edit->isReadOnly() && edit->text().endsWith(QLatin1Char('%'))) return edit->text();
    return QString();
}

QImage shot(QWidget* viewer, const QString& step) {
    QElapsedTimer timer;
    timer.start();
    const QImage image = viewer->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    report(QStringLiteral("%1 %2 ms %3").arg(step).arg(timer.elapsed()).arg(zoomLabel(viewer)));
    int transparent = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) transparent += qAlpha(image.pixel(x, y)) != 255;
    if (transparent) report(QStringLiteral("%1 transparent %2 pixels").arg(step).arg(transparent));
    return image;
}

void clickTip(QWidget* window, const char* tip) {
    if (QToolButton* button = buttonByTip(window, tip))
        button->click();
    else
        report(QStringLiteral("no button %1").arg(QLatin1String(tip)));
}

// A one-letter key as the user types it; the button it belongs to clicks itself animated: it is
// held down and clicks when its timer fires, which on a busy machine can be well after the usual
// moment, so the key is done once no button is held down any more.
void letterKey(QWidget* window, Qt::Key k) {
    QTest::keyClick(window->windowHandle(), k);
    QTest::qWait(150);
    const auto released = [window] {
        for (const QAbstractButton* button : window->findChildren<QAbstractButton*>())
            if (button->isDown()) return false;
        return true;
    };
    if (!QTest::qWaitFor(released, 10000)) report(QStringLiteral("a button stays held down"));
}

void workViewer(QWidget* window) {
    QWidget* viewer = childOfClass(window, "Viewer");
    if (!viewer) {
        report(QStringLiteral("no viewer"));
        return;
    }
    shot(viewer, QStringLiteral("fit"));
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window)) report(QStringLiteral("window not active"));
    letterKey(window, Qt::Key_H);
    shot(viewer, QStringLiteral("100%"));
    QToolButton* in = buttonByTip(window, "Zoom In (i)");
    for (int i = 0; in && in->isEnabled() && i < 40; ++i) letterKey(window, Qt::Key_I);
    shot(viewer, QStringLiteral("200%"));
    letterKey(window, Qt::Key_O);
    shot(viewer, QStringLiteral("zoom out"));
    letterKey(window, Qt::Key_F);
    shot(viewer, QStringLiteral("fit again"));
    clickTip(window, "Side by Side Comparison");
    shot(viewer, QStringLiteral("side by side"));
    clickTip(window, "Side by Side Comparison");
    clickTip(window, "Horizontal Split Comparison");
    const QImage split = shot(viewer, QStringLiteral("split"));
    QImage original;
    if (QToolButton* ab = buttonByTip(window, "A/B Comparison")) {
        emit ab->pressed();
        original = shot(viewer, QStringLiteral("A/B"));
        emit ab->released();
    }
    int first = -1;
    for (int x = 0; x < split.width() && first < 0 && split.size() == original.size(); ++x)
        for (int y = 0; y < split.height(); ++y)
            if (split.pixel(x, y) != original.pixel(x, y)) {
                first = x;
                break;
            }
    report(QStringLiteral("split unfiltered to column %1 of %2").arg(first).arg(split.width()));
}

// ---- the viewer's single steps ----

// Whether the viewer shows the pointing hand of a handle with the pointer at the point.
bool handAt(QWidget* viewer, const QPoint& at) {
    mouse(viewer, QEvent::MouseMove, at, Qt::NoButton);
    return viewer->cursor().shape() == Qt::PointingHandCursor;
}

// The centre of the hand's area around a point that shows it.
QPoint handCentre(QWidget* viewer, const QPoint& hit) {
    int left = hit.x(), right = hit.x(), top = hit.y(), bottom = hit.y();
    while (left > hit.x() - 16 && handAt(viewer, QPoint(left - 1, hit.y()))) --left;
    while (right < hit.x() + 16 && handAt(viewer, QPoint(right + 1, hit.y()))) ++right;
    const int x = (left + right) / 2;
    while (top > hit.y() - 16 && handAt(viewer, QPoint(x, top - 1))) --top;
    while (bottom < hit.y() + 16 && handAt(viewer, QPoint(x, bottom + 1))) ++bottom;
    return QPoint(x, (top + bottom) / 2);
}

// The first handle in rows from the top within the area, by its centre; null when none.
std::optional<QPoint> findHandle(QWidget* viewer, const QRect& area) {
    const QRect inside = area.intersected(viewer->rect());
    // A handle is seven pixels square: a grid of four finds every one.
    for (int y = inside.top(); y <= inside.bottom(); y += 4)
        for (int x = inside.left(); x <= inside.right(); x += 4)
            if (handAt(viewer, QPoint(x, y))) return handCentre(viewer, QPoint(x, y));
    return std::nullopt;
}

bool dragHandle(QWidget* viewer, const QString& argument) {
    bool okX = false, okY = false;
    const int dx = argument.section(QLatin1Char(','), 0, 0).toInt(&okX);
    const int dy = argument.section(QLatin1Char(','), 1).toInt(&okY);
    if (!okX || !okY) return false;
    const std::optional<QPoint> start = findHandle(viewer, viewer->rect());
    if (!start) {
        report(QStringLiteral("no handle"));
        return false;
    }
    handAt(viewer, *start);
    mouse(viewer, QEvent::MouseButtonPress, *start, Qt::LeftButton);
    for (int i = 1; i <= 10; ++i)
        mouse(viewer, QEvent::MouseMove, *start + QPoint(dx * i / 10, dy * i / 10), Qt::LeftButton);
    const QPoint end = *start + QPoint(dx, dy);
    mouse(viewer, QEvent::MouseButtonRelease, end, Qt::NoButton);
    QApplication::processEvents();
    const std::optional<QPoint> after =
        findHandle(viewer, QRect(end - QPoint(12, 12), QSize(25, 25)));
    report(QStringLiteral("handle %1,%2 -> %3")
               .arg(start->x())
               .arg(start->y())
               .arg(after ? QStringLiteral("%1,%2").arg(after->x()).arg(after->y())
                          : QStringLiteral("none")));
    return true;
}

bool sampleColour(QWidget* window, QWidget* viewer, const QString& argument) {
    const int equals = argument.lastIndexOf(QLatin1Char('='));
    if (equals < 0) return false;
    QWidget* pot = editorOf(window, argument.left(equals).trimmed());
    const QString offset = argument.mid(equals + 1);
    bool okX = false, okY = false;
    const int dx = offset.section(QLatin1Char(','), 0, 0).toInt(&okX);
    const int dy = offset.section(QLatin1Char(','), 1).toInt(&okY);
    if (!pot || !pot->inherits("QColorPot") || !okX || !okY) return false;
    const QPoint at = viewer->rect().center() + QPoint(dx, dy);
    if (!viewer->rect().contains(at)) return false;
    const QImage shown = viewer->grab().toImage();
    report(QStringLiteral("sample %1,%2 shows %3")
               .arg(at.x())
               .arg(at.y())
               .arg(shown.pixelColor(at).name()));
    // The picker sits at the right end of the button; while it samples, the button has the
    // mouse, and the pointer lies over the viewer.
    click(pot, QPoint(pot->width() - 10, std::min(8, pot->height() / 2)));
    const QPoint over = pot->mapFromGlobal(viewer->mapToGlobal(at));
    mouse(pot, QEvent::MouseMove, over, Qt::NoButton);
    click(pot, over);
    return true;
}

bool setCompare(QWidget* window, const QString& mode) {
    static const QMap<QString, const char*> tips = {
        {QStringLiteral("side"), "Side by Side Comparison"},
        {QStringLiteral("hsplit"), "Horizontal Split Comparison"},
        {QStringLiteral("vsplit"), "Vertical Split Comparison"}};
    if (mode != QLatin1String("none") && !tips.contains(mode)) return false;
    for (auto it = tips.cbegin(); it != tips.cend(); ++it) {
        QToolButton* button = buttonByTip(window, it.value());
        if (!button) return false;
        if (button->isChecked() && it.key() != mode) button->click();
    }
    if (QToolButton* wanted = buttonByTip(window, tips.value(mode)))
        if (!wanted->isChecked()) wanted->click();
    QApplication::processEvents();
    return true;
}

// The viewer's single steps; nothing when the verb is not one of them.
std::optional<bool> runViewerStep(QWidget* window, const QString& verb, const QString& argument) {
    static const QStringList verbs = {"key",           "compare", "grab",
                                      "grab-original", "handle",  "sample"};
    if (!verbs.contains(verb)) return std::nullopt;
    QWidget* viewer = childOfClass(window, "Viewer");
    if (!viewer) {
        report(QStringLiteral("no viewer"));
        return false;
    }
    if (verb == QLatin1String("key")) {
        static const QMap<QString, Qt::Key> keys = {
            {"h", Qt::Key_H}, {"i", Qt::Key_I}, {"o", Qt::Key_O}, {"f", Qt::Key_F}};
        if (!keys.contains(argument)) return false;
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window)) report(QStringLiteral("window not active"));
        letterKey(window, keys.value(argument));
        report(QStringLiteral("key %1 %2").arg(argument, zoomLabel(viewer)));
        return true;
    }
    if (verb == QLatin1String("compare")) return setCompare(window, argument);
    if (verb == QLatin1String("grab") || verb == QLatin1String("grab-original")) {
        QToolButton* ab = buttonByTip(window, "A/B Comparison");
        const bool original = verb == QLatin1String("grab-original");
        if (original && !ab) return false;
        if (original) emit ab->pressed();
        const QImage image = shot(viewer, QStringLiteral("grab %1").arg(argument));
        if (original) emit ab->released();
        return image.save(argument, "PNG");
    }
    if (verb == QLatin1String("handle")) return dragHandle(viewer, argument);
    return sampleColour(window, viewer, argument);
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

void contextMenu(Driver& driver, QListWidget* list, QListWidgetItem* item, const QString& choice) {
    driver.menuEntry = choice;
    const QPoint point = centreOf(list, item);
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, list->viewport()->mapToGlobal(point));
    QApplication::sendEvent(list->viewport(), &event);
}

// The steps of the browsers ("verb:argument", "restore", "list"); false when it cannot be done.
bool runBrowserStep(Driver& driver, QWidget* window, const QString& verb, const QString& argument) {
    if (verb == QLatin1String("answer")) {
        if (argument != QLatin1String("yes") && argument != QLatin1String("no")) return false;
        driver.closeAnswer = argument == QLatin1String("yes") ? QMessageBox::Yes : QMessageBox::No;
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
            click(list->viewport(), centreOf(list, item));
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
        driver.answers = {QMessageBox::Yes, QMessageBox::Ok};
        contextMenu(driver, presets, presets->item(0), QStringLiteral("Restore Factory Defaults"));
        return true;
    }
    const bool rename = verb == QLatin1String("rename");
    QListWidgetItem* item = entry(presets, rename ? argument.section('=', 0, 0) : argument);
    if (!item) return false;
    if (verb == QLatin1String("preset")) {
        click(presets->viewport(), centreOf(presets, item));
        return true;
    }
    if (verb == QLatin1String("delete")) {
        contextMenu(driver, presets, item, QStringLiteral("Delete"));
        return true;
    }
    if (verb == QLatin1String("default")) {
        contextMenu(driver, presets, item, QStringLiteral("Make Default"));
        return true;
    }
    if (rename) {
        contextMenu(driver, presets, item, QStringLiteral("Rename"));
        auto* editor = presets->viewport()->findChild<QLineEdit*>();
        if (!editor) return false;
        editor->setText(argument.section('=', 1));
        key(editor, Qt::Key_Return);
        return true;
    }
    return false;
}

// The Nimbra panel's steps ("panel ..."); false when it cannot be done.
QWidget* nimbraPanel(QWidget* window) {
    for (QWidget* w : window->findChildren<QWidget*>(QStringLiteral("Nimbra")))
        if (w->inherits("QScrollArea") && w->isVisible()) return w;
    return nullptr;
}

QRadioButton* panelButton(QWidget* panel, const QString& box, const QString& text) {
    for (QRadioButton* button : panel->findChildren<QRadioButton*>()) {
        auto* group = qobject_cast<QGroupBox*>(button->parentWidget());
        if (group && group->title() == box && button->text() == text) return button;
    }
    return nullptr;
}

// The editor beside the label in the panel's grid.
QWidget* panelRow(QWidget* panel, const QString& label) {
    for (QGridLayout* grid : panel->findChildren<QGridLayout*>())
        for (int i = 0; i < grid->count(); ++i) {
            auto* name = qobject_cast<QLabel*>(grid->itemAt(i)->widget());
            if (!name || name->text() != label) continue;
            int row, column, rows, columns;
            grid->getItemPosition(i, &row, &column, &rows, &columns);
            QLayoutItem* editor = grid->itemAtPosition(row, column + 1);
            return editor ? editor->widget() : nullptr;
        }
    return nullptr;
}

QImage panelPreview(QWidget* panel) {
    for (QLabel* label : panel->findChildren<QLabel*>())
        if (label->text().isEmpty() && !label->pixmap().isNull()) return label->pixmap().toImage();
    return QImage();
}

bool runPanelStep(PanelState& state, QWidget* window, const QString& rest) {
    QWidget* panel = nimbraPanel(window);
    if (!panel) return false;
    const int space = rest.indexOf(QLatin1Char(' '));
    const QString verb = space < 0 ? rest : rest.left(space);
    const QString argument = space < 0 ? QString() : rest.mid(space + 1).trimmed();
    const int equals = argument.lastIndexOf(QLatin1Char('='));
    const QString label = equals < 0 ? argument : argument.left(equals).trimmed();
    const QString value = equals < 0 ? QString() : argument.mid(equals + 1).trimmed();
    if (verb == QLatin1String("zone") || verb == QLatin1String("view")) {
        QRadioButton* button = panelButton(
            panel, verb == QLatin1String("zone") ? QStringLiteral("Zone") : QStringLiteral("View"),
            argument);
        if (!button) return false;
        // A radio button takes a click only on its indicator and text: the middle of a button
        // that its row stretches may lie beyond both.
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect indicator =
            button->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, button);
        click(button, indicator.center());
        // The button clicked is the one the panel shows as chosen.
        return button->isChecked();
    }
    if (verb == QLatin1String("extract")) {
        auto* combo = panel->findChild<QComboBox*>();
        return combo && chooseItem(combo, argument);
    }
    if (verb == QLatin1String("preview")) {
        QElapsedTimer timer;
        timer.start();
        QImage now = panelPreview(panel);
        while (now == state.preview && timer.elapsed() < 2000) {
            QTest::qWait(20);
            now = panelPreview(panel);
        }
        std::fprintf(stderr, "panel: preview %s\n", now == state.preview ? "unchanged" : "changed");
        state.preview = now;
        return true;
    }
    if (verb == QLatin1String("shot")) {
        // The whole content, the part scrolled out of sight too.
        auto* area = qobject_cast<QScrollArea*>(panel);
        QWidget* content = area && area->widget() ? area->widget() : panel;
        return content->grab().save(argument);
    }
    QWidget* editor = panelRow(panel, label);
    if (!editor) return false;
    if (verb == QLatin1String("set")) {
        auto* edit = part<QLineEdit>(editor);
        if (!edit) return false;
        typeInto(edit, value, true);
        return true;
    }
    auto* bar = part<QAbstractSlider>(editor);
    if (!bar) return false;
    if (verb == QLatin1String("drag")) {
        bool ok = false;
        const int dx = value.toInt(&ok);
        return ok && drag(bar, dx);
    }
    if (verb == QLatin1String("key")) {
        static const QMap<QString, int> keys = {{"Up", Qt::Key_Up},
                                                {"Down", Qt::Key_Down},
                                                {"PageUp", Qt::Key_PageUp},
                                                {"PageDown", Qt::Key_PageDown}};
        if (!keys.contains(value)) return false;
        bar->setFocus(Qt::OtherFocusReason);
        key(bar, keys.value(value));
        return true;
    }
    return false;
}

// Runs one step; false when it cannot be done.
bool runStep(Driver& driver, QWidget* window, const QString& step) {
    // The browsers' steps: "verb:argument" (a verb without spaces), "restore" and "list".
    const int colon = step.indexOf(QLatin1Char(':'));
    const QString head = colon < 0 ? step : step.left(colon).trimmed();
    if (colon >= 0)
        if (const std::optional<bool> done =
                runViewerStep(window, head, step.mid(colon + 1).trimmed()))
            return *done;
    static const QStringList browserVerbs = {"filter", "preset",  "rename", "delete",
                                             "default", "answer", "restore", "list"};
    if (browserVerbs.contains(head) && (colon >= 0) != (head == "restore" || head == "list"))
        return runBrowserStep(driver, window, head,
                              colon < 0 ? QString() : step.mid(colon + 1).trimmed());

    const int space = step.indexOf(QLatin1Char(' '));
    const QString verb = space < 0 ? step : step.left(space);
    const QString rest = space < 0 ? QString() : step.mid(space + 1).trimmed();
    const int equals = rest.lastIndexOf(QLatin1Char('='));
    const QString label = equals < 0 ? rest : rest.left(equals).trimmed();
    const QString argument = equals < 0 ? QString() : rest.mid(equals + 1).trimmed();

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
    if (verb == QLatin1String("viewer")) {
        // Works the viewer, then presses Done.
        workViewer(window);
        QToolButton* done = toolButton(window, QStringLiteral("Done"));
        if (!done) return false;
        done->click();
        return true;
    }
    if (verb == QLatin1String("undo") || verb == QLatin1String("redo")) {
        // The key's shortcut: the window's action that carries it, when it is enabled.
        const QKeySequence sequence(verb == QLatin1String("undo") ? QStringLiteral("Ctrl+Z")
                                                                  : QStringLiteral("Ctrl+Y"));
        for (QAction* action : window->findChildren<QAction*>())
            if (action->shortcut() == sequence && action->isEnabled()) {
                action->trigger();
                break;
            }
        return true;
    }
    if (verb == QLatin1String("reset") || verb == QLatin1String("add")) {
        QToolButton* button =
            toolButton(window, verb == QLatin1String("reset") ? QStringLiteral("Reset to Defaults")
                                                              : QStringLiteral("Add Preset"));
        if (!button) return false;
        button->click();
        return true;
    }
    if (verb == QLatin1String("panel")) return runPanelStep(driver.panel, window, rest);
    QWidget* editor = editorOf(window, label);
    if (!editor) return false;
    if (verb == QLatin1String("set") || verb == QLatin1String("type")) {
        if (auto* combo = part<QComboBox>(editor)) return chooseItem(combo, argument);
        auto* edit = part<QLineEdit>(editor);
        if (!edit || edit->isReadOnly()) return false;
        typeInto(edit, argument, verb == QLatin1String("set"));
        return true;
    }
    if (verb == QLatin1String("drag")) {
        bool ok = false;
        const int dx = argument.toInt(&ok);
        auto* bar = part<QAbstractSlider>(editor);
        return ok && bar && drag(bar, dx);
    }
    if (verb == QLatin1String("check") || verb == QLatin1String("uncheck")) {
        auto* box = part<QCheckBox>(editor);
        if (!box) return false;
        if (box->isChecked() != (verb == QLatin1String("check"))) {
            QStyleOptionButton option;
            option.initFrom(box);
            click(
                box,
                box->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, box).center());
        }
        return true;
    }
    if (verb == QLatin1String("colour") || verb == QLatin1String("color")) {
        if (!editor->inherits("QColorPot")) return false;
        driver.colour = QColor(argument);
        if (!driver.colour.isValid()) return false;
        click(editor, QPoint(6, editor->height() / 2));
        return true;
    }
    if (verb == QLatin1String("file")) {
        auto* browse = part<QPushButton>(editor);
        if (!browse) return false;
        driver.file = argument;
        browse->click();
        return true;
    }
    return false;
}

// Called on every tick: boxes and dialogs are answered as they come (the tick runs inside
// their event loops too); the next step runs once the one before came back.
void tick(Driver& driver) {
    if (answerModal(driver) || driver.busy) return;
    if (driver.next >= driver.steps.size()) return;
    QWidget* window = shownMainWindow();
    if (!window) return;
    if (!driver.started) {
        // The window settles (its docks and tree are shown) before the first step.
        driver.started = true;
        return;
    }
    const QString step = driver.steps.at(driver.next++).trimmed();
    if (step.isEmpty()) return;
    // The step runs outside the poll's own timeout, so that the poll keeps ticking (and
    // answering dialogs) inside any event loop the step opens.
    driver.busy = true;
    QPointer<QWidget> target = window;
    QTimer::singleShot(0, window, [&driver, target, step] {
        const bool done = target && runStep(driver, target, step);
        driver.busy = false;
        if (!done) {
            std::fprintf(stderr, "window driver: cannot do \"%s\"\n", qPrintable(step));
            driver.next = int(driver.steps.size());
            if (QWidget* shown = shownMainWindow()) shown->close();
        }
    });
}

void onApplication() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    const QString script = qEnvironmentVariable("VORLIX_WINDOW_DRIVER");
    if (script.isEmpty()) return;
    auto driver = std::make_shared<Driver>();
    driver->steps = script.split(QLatin1Char(';'));
    auto* poll = new QTimer(QCoreApplication::instance());
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [driver] { tick(*driver); });
    poll->start();
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(onApplication)
