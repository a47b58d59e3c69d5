#include "ui/mainWindow.h"
#include "ui/viewerView.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QSaveFile>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

#include "pellux/composition.h"
#include "pellux/filterMgr.h"
#include "pellux/globals.h"
#include "pellux/helpSystem.h"
#include "pellux/jobQueue.h"
#include "pellux/layer.h"
#include "pellux/messages.h"
#include "pellux/parameterModel.h"
#include "pellux/presetDocument.h"
#include "pellux/progressMgr.h"
#include "pellux/setPresetCommand.h"
#include "pellux/statusMgr.h"
#include "pellux/uiMgr.h"
#include "pellux/undoMgr.h"
#include "pellux/variationMgr.h"
#include "ui/categoryView.h"
#include "ui/dock.h"
#include "ui/dockMgr.h"
#include "ui/glowIcon.h"
#include "ui/paramDock.h"
#include "ui/presetPane.h"
#include "ui/qColorPot.h"

namespace {

const QString kGeometryKey = QStringLiteral("/window/geometry");
const QString kFrameKey = QStringLiteral("/window/frame");
const QString kStateKey = QStringLiteral("/window/state");
const QString kMaximizedKey = QStringLiteral("/window/maximized");
const QString kSettingsDirKey = QStringLiteral("settingsDir");
const QString kPresetExtension = QStringLiteral(".preset");

QIcon resourceIcon(const char* name) {
    return glowIcon(QImage(QStringLiteral(":/Resources/") + QString::fromLatin1(name)));
}

// A tool-bar button that opens its menu at once.
QToolButton* menuButton(const QString& text, const QString& toolTip, const char* icon,
                        QMenu* menu) {
    auto* button = new QToolButton;
    button->setText(text);
    button->setToolTip(toolTip);
    button->setIcon(resourceIcon(icon));
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return button;
}

// The catalogue's size decides which panels the window offers.
struct CatalogueCount {
    int filters = 0;
    int presets = 0;
};

CatalogueCount countCatalogue() {
    CatalogueCount count;
    const FilterMgr* catalogue = FilterMgr::instance();
    if (!catalogue) return count;
    for (const QList<FilterPtr>& filters : catalogue->categories()) {
        count.filters += int(filters.size());
        for (const FilterPtr& filter : filters) count.presets += int(filter->presets().size());
    }
    return count;
}

// A dock around one of the browsers.
void addBrowserDock(QMainWindow* window, const QString& title, const QString& name,
                    Qt::DockWidgetArea area, QWidget* browser) {
    auto* dock = new Dock(title, window);
    dock->setObjectName(name);
    dock->setWidget(browser);
    window->addDockWidget(area, dock);
}

// Stops a thumbnail that is rendering now, before a modal dialog opens: the dialog's event
// loop would otherwise run inside the render.
void stopRunningThumbnail() {
    if (JobQueue* jobs = JobQueue::instance()) jobs->cancelRunning();
}

// The one filter of a catalogue that holds exactly one, else null.
FilterPtr onlyFilter() {
    const FilterMgr* catalogue = FilterMgr::instance();
    if (!catalogue || catalogue->filters().size() != 1) return FilterPtr();
    return catalogue->filters().first();
}

}  // namespace

MainWindow::MainWindow() : QMainWindow(nullptr) {
    setObjectName(QStringLiteral("MainWindow"));
    if (Globals* globals = Globals::instance()) setWindowIcon(globals->applicationIcon());
    setWindowTitle(applicationName());

    new DockMgr(this);
    new VariationMgr(this, false);

    statusBar()->showMessage(QString());
    auto* status = new StatusMgr(this);
    connect(status, &StatusMgr::newStatus, statusBar(), &QStatusBar::showMessage);

    buildToolBar();

    // The viewer sits in the middle of the free area, never larger than it wants to be.
    auto* central = new QWidget;
    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ViewerView, 0, Qt::AlignCenter);
    setCentralWidget(central);

    buildDocks();

    statusBar()->showMessage(QString());
    progressBar_ = new QProgressBar;
    progressBar_->setFixedHeight(16);
    statusBar()->addPermanentWidget(progressBar_, 0);
    progressBar_->hide();

    auto* progress = new ProgressMgr(this);
    connect(progress, &ProgressMgr::started, this, &MainWindow::startProgress);
    connect(progress, &ProgressMgr::stopped, this, &MainWindow::stopProgress);
    connect(progress, &ProgressMgr::updateProgress, this, &MainWindow::doProgress);
    if (UndoMgr* undo = UndoMgr::instance())
        connect(undo, &UndoMgr::changed, this, &MainWindow::updateUndo);
    // Undo and Redo wait while a gesture is under way: they would act beside a half-made step.
    if (Globals* globals = Globals::instance())
        connect(globals->parameterModel(), &ParameterModel::changingChanged, this,
                &MainWindow::updateUndo);
    if (UiMgr* ui = UiMgr::instance()) {
        connect(ui, &UiMgr::editStarted, this, &MainWindow::updateUndo);
        connect(ui, &UiMgr::editFinished, this, &MainWindow::updateUndo);
    }
    updateUndo();
}

MainWindow::~MainWindow() {
    // An editor that loses the focus while the window goes may still commit its text: the
    // window, half gone, no longer follows the history.
    if (Globals* globals = Globals::instance())
        disconnect(globals->parameterModel(), nullptr, this, nullptr);
    if (UiMgr* ui = UiMgr::instance()) disconnect(ui, nullptr, this, nullptr);
    if (UndoMgr* undo = UndoMgr::instance()) disconnect(undo, nullptr, this, nullptr);
    // The entries belong to the windows menu, which goes with the window.
    viewActions_.clear();
}

void MainWindow::buildToolBar() {
    QToolBar* bar = addToolBar(tr("Controls"));
    bar->setObjectName(QStringLiteral("Controls"));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    auto* helpMenu = new QMenu(this);
    QAction* help = helpMenu->addAction(tr("Help..."), this, &MainWindow::onHelp);
    help->setShortcut(QKeySequence(QStringLiteral("F1")));
    QAction* filterHelp =
        helpMenu->addAction(tr("Filter Help..."), this, &MainWindow::onFilterHelp);
    filterHelp->setShortcut(QKeySequence(QStringLiteral("Shift+F1")));
    // The window carries them too, so that their keys work while the menu is closed.
    addAction(help);
    addAction(filterHelp);
    bar->addWidget(menuButton(tr("Help"), tr("Help"), "help_24.png", helpMenu));

    windowsMenu_ = new QMenu(this);
    connect(windowsMenu_, &QMenu::aboutToShow, this, &MainWindow::onShowViews);
    connect(windowsMenu_, &QMenu::triggered, this, &MainWindow::onViewDock);
    bar->addWidget(
        menuButton(tr("Windows"), tr("Available Windows"), "windowList.png", windowsMenu_));
    bar->addSeparator();

    bar->addAction(resourceIcon("open_24.png"), tr("Load..."), this, &MainWindow::onLoad);
    bar->addAction(resourceIcon("savas_24.png"), tr("Save..."), this, &MainWindow::onSave);
    bar->addSeparator();

    undoAction_ = bar->addAction(resourceIcon("undo_24.png"), tr("Undo"));
    undoAction_->setToolTip(tr("Undo (Ctrl+Z)"));
    undoAction_->setStatusTip(undoAction_->toolTip());
    undoAction_->setShortcut(QKeySequence(QStringLiteral("Ctrl+Z")));
    redoAction_ = bar->addAction(resourceIcon("redo_24.png"), tr("Redo"));
    redoAction_->setToolTip(tr("Redo (Ctrl+Y)"));
    redoAction_->setStatusTip(redoAction_->toolTip());
    redoAction_->setShortcut(QKeySequence(QStringLiteral("Ctrl+Y")));
    if (UndoMgr* undo = UndoMgr::instance()) {
        connect(undoAction_, &QAction::triggered, undo, qOverload<>(&UndoMgr::undo));
        connect(redoAction_, &QAction::triggered, undo, qOverload<>(&UndoMgr::redo));
    }
    bar->addSeparator();

    bar->addAction(resourceIcon("reset.png"), tr("Reset"), this, &MainWindow::onReset);
    QAction* done =
        bar->addAction(resourceIcon("apps_24.png"), tr("Done"), this, &MainWindow::onOk);
    done->setToolTip(tr("Close %1 and Render").arg(applicationName()));
    done->setStatusTip(done->toolTip());
}

void MainWindow::buildDocks() {
    // The docks enter themselves in the dock directory as they are made, which gives the
    // windows menu its order.
    const CatalogueCount count = countCatalogue();
    if (count.filters > 1)
        addBrowserDock(this, tr("Filters"), QStringLiteral("Filters"), Qt::BottomDockWidgetArea,
                       new CategoryView);
    if (count.presets > 0)
        addBrowserDock(this, tr("Presets"), QStringLiteral("Presets"), Qt::LeftDockWidgetArea,
                       new PresetPane);
    paramDock_ = new ParamDock(this);
    addDockWidget(Qt::RightDockWidgetArea, paramDock_);
    paramDock_->enablePresets(count.presets > 0);
}

QString MainWindow::applicationName() const {
    if (Globals* globals = Globals::instance()) return globals->applicationName();
    return QCoreApplication::applicationName();
}

// ---------------------------------------------------------------------------------------------
// Commands

void MainWindow::onOk() {
    // A value typed but not yet confirmed with Return counts: the field commits it as it
    // loses the focus.
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
    accepted_ = true;
    close();
}

void MainWindow::onHelp() {
    if (HelpSystem* help = HelpSystem::instance()) help->showPage(QStringLiteral("index.html"));
}

void MainWindow::onFilterHelp() {
    Composition* composition = Composition::instance();
    Layer* top = composition ? composition->lastLayer() : nullptr;
    const FilterPtr filter = top ? top->filter() : FilterPtr();
    if (!top || !top->effect() || !filter) {
        onHelp();
        return;
    }
    if (HelpSystem* help = HelpSystem::instance()) help->showTopic(filter->helpTopic());
}

void MainWindow::updateUndo() {
    const UndoMgr* undo = UndoMgr::instance();
    const UiMgr* ui = UiMgr::instance();
    Globals* globals = Globals::instance();
    const bool changing = (ui && ui->isEditing()) ||
                          (globals && paramDock_ && globals->parameterModel()->isChanging());
    undoAction_->setEnabled(!changing && undo && undo->undoCommand());
    redoAction_->setEnabled(!changing && undo && undo->redoCommand());
}

void MainWindow::onReset() {
    Composition* composition = Composition::instance();
    UndoMgr* undo = UndoMgr::instance();
    Layer* layer = composition ? composition->activeLayer() : nullptr;
    if (!layer || !undo) return;
    if (const FilterPtr filter = onlyFilter()) {
        const PresetPtr preset = filter->defaultPreset();
        undo->execute(CommandPtr(new SetPresetCommand(layer, preset)));
        if (UiMgr* ui = UiMgr::instance()) ui->selectPreset(preset);
    } else {
        undo->execute(CommandPtr(new SetPresetCommand(layer, PresetPtr())));
    }
}

void MainWindow::onShowViews() {
    const DockMgr* docks = DockMgr::instance();
    if (!docks) return;
    if (viewActions_.isEmpty()) {
        for (Dock* dock : docks->docks()) {
            QAction* entry = windowsMenu_->addAction(dock->objectName());
            entry->setCheckable(true);
            viewActions_.append(entry);
        }
    }
    for (QAction* entry : std::as_const(viewActions_)) {
        const Dock* dock = docks->find(entry->text());
        entry->setChecked(dock && dock->isVisible());
    }
}

void MainWindow::onViewDock(QAction* action) {
    const DockMgr* docks = DockMgr::instance();
    Dock* dock = docks ? docks->find(action->text()) : nullptr;
    if (dock) dock->setVisible(action->isChecked());
}

void MainWindow::startProgress(const QString& text) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    statusBar()->showMessage(text);
    progressBar_->show();
}

void MainWindow::stopProgress() {
    progressBar_->hide();
    statusBar()->clearMessage();
    QApplication::restoreOverrideCursor();
}

void MainWindow::doProgress(int value, int total) {
    progressBar_->setMaximum(total);
    progressBar_->setValue(value);
    // Long work runs on this thread: let the window repaint while it reports.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    FilterMgr* catalogue = FilterMgr::instance();
    if (catalogue && catalogue->changeCount() != 0) {
        stopRunningThumbnail();
        const QMessageBox::StandardButton answer = QMessageBox::question(
            this, applicationName(), tr("Save preset changes?"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel);
        // Cancel keeps the window open, and so does a catalogue that could not be written
        // (the user was told why): the preset changes are not lost behind the user's back.
        // A Done that led here no longer counts, so that a later close does not render.
        const bool keepOpen = answer == QMessageBox::Cancel || answer == QMessageBox::NoButton ||
                              (answer == QMessageBox::Yes && !catalogue->saveUserFilters());
        if (keepOpen) {
            accepted_ = false;
            event->ignore();
            return;
        }
    }
    // Nothing of the run's editing outlives the window: a colour sampling ends, a gesture still
    // open is recorded, and then the window's transient state goes (mask editing, the viewer's
    // mode, waiting thumbnail jobs, the undo history, the image).
    QColorPot::endSampling();
    if (Globals* globals = Globals::instance()) globals->parameterModel()->endChange();
    if (UiMgr* ui = UiMgr::instance()) ui->close();
    QMainWindow::closeEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Preset files

QString MainWindow::startFolder() {
    const QString folder = QSettings().value(kSettingsDirKey).toString();
    return folder.isEmpty() ? QDir::homePath() : folder;
}

void MainWindow::onLoad() {
    stopRunningThumbnail();
    const QString path = QFileDialog::getOpenFileName(this, tr("Open Preset"), startFolder(),
                                                      tr("Preset Files (*.preset)"));
    if (!path.isEmpty()) loadPresetFile(path);
}

void MainWindow::onSave() {
    stopRunningThumbnail();
    const QString path = QFileDialog::getSaveFileName(this, tr("Save Preset"), startFolder(),
                                                      tr("Preset Files (*.preset)"));
    if (!path.isEmpty()) savePresetFile(path);
}

bool MainWindow::loadPresetFile(const QString& path) {
    const QFileInfo info(path);
    QSettings().setValue(kSettingsDirKey, info.absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        Messages::critical(tr("Error opening file: %1\n%2").arg(path, file.errorString()));
        return false;
    }
    switch (loadPreset(&file)) {
        case LoadResult::Loaded:
            return true;
        case LoadResult::NotPreset:
            Messages::critical(tr("%1 is not a preset file.").arg(path));
            return false;
        case LoadResult::BadDocument:
            Messages::critical(
                tr("%1 does not hold a preset of two layers; the document was left as it was.")
                    .arg(path));
            return false;
    }
    return false;
}

QString MainWindow::presetFileName(const QString& chosenPath) {
    const QFileInfo chosen(chosenPath);
    return QDir(chosen.absolutePath()).filePath(chosen.completeBaseName() + kPresetExtension);
}

QString MainWindow::savePresetFile(const QString& chosenPath) {
    const QString path = presetFileName(chosenPath);
    QSettings().setValue(kSettingsDirKey, path);
    // Written whole or not at all: a failed save leaves an older file of that name intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        Messages::critical(tr("Error creating file: %1\n%2").arg(path, file.errorString()));
        return QString();
    }
    if (!savePreset(&file) || !file.commit()) {
        Messages::critical(tr("Error writing preset: %1").arg(file.errorString()));
        return QString();
    }
    return path;
}

// ---------------------------------------------------------------------------------------------
// The preset document

bool MainWindow::savePreset(QIODevice* device) const {
    const Composition* composition = Composition::instance();
    if (!device || !composition) return false;
    return PresetDocument::write(*device, *composition);
}

MainWindow::LoadResult MainWindow::loadPreset(QIODevice* device) {
    Composition* composition = Composition::instance();
    QDomDocument document;
    if (!device || !composition || !PresetDocument::parse(*device, document))
        return LoadResult::NotPreset;

    // Read into a document of its own first: the user's document and history are replaced
    // only by a good one.
    Composition incoming;
    if (!incoming.load(document.documentElement()) || incoming.layers().size() != 2)
        return LoadResult::BadDocument;

    if (JobQueue* jobs = JobQueue::instance()) jobs->clear();
    if (UndoMgr* undo = UndoMgr::instance()) undo->clear();
    composition->clear();
    const QList<Layer*> layers = incoming.layers();
    for (Layer* layer : layers) incoming.removeLayer(layer);
    composition->addLayers(layers);
    if (Layer* last = composition->lastLayer()) {
        composition->activate(last);
        composition->view(last);
    }
    return LoadResult::Loaded;
}

void MainWindow::createDefaultComposition() {
    Composition* composition = Composition::instance();
    if (!composition) return;
    composition->insertLayer(new Layer(QStringLiteral("Original")), -1);
    auto* current = new Layer(QStringLiteral("Current"));
    composition->insertLayer(current, -1);
    composition->activate(current);
    composition->view(current);
    if (const FilterPtr filter = onlyFilter()) {
        const PresetPtr preset = filter->defaultPreset();
        current->setPreset(preset);
        if (UiMgr* ui = UiMgr::instance()) ui->selectPreset(preset);
    }
}

// ---------------------------------------------------------------------------------------------
// Window settings

void MainWindow::restoreSettings(QSettings& settings) {
    QRect geometry = settings.value(kGeometryKey, QRect()).toRect();
    if (!geometry.isNull()) {
        const QRect frame = settings.value(kFrameKey, QRect()).toRect();
        // Moving by the frame's offset puts the client area where it was, decorations and all.
        if (!frame.isNull()) geometry.moveTopLeft(2 * geometry.topLeft() - frame.topLeft());
        // Stored on another screen layout, it may lie off every screen now, and the host's
        // window stays disabled behind a window the user cannot reach.
        const QScreen* screen = QGuiApplication::screenAt(geometry.center());
        if (!screen) screen = QGuiApplication::primaryScreen();
        // Held at the size the window will take, which is never less than its least size.
        geometry.setSize(geometry.size().expandedTo(minimumSizeHint()));
        if (screen) geometry = heldInside(geometry, screen->availableGeometry());
        setGeometry(geometry);
    }
    const QVariant state = settings.value(kStateKey);
    if (state.isValid()) restoreState(state.toByteArray(), 0);
    if (settings.value(kMaximizedKey, true).toBool())
        showMaximized();
    else
        showNormal();
}

QRect MainWindow::heldInside(const QRect& geometry, const QRect& available) {
    if (available.isEmpty() || geometry.isEmpty()) return geometry;
    const QSize size = geometry.size().boundedTo(available.size());
    const int x = std::clamp(geometry.x(), available.left(), available.right() - size.width() + 1);
    const int y = std::clamp(geometry.y(), available.top(), available.bottom() - size.height() + 1);
    return QRect(QPoint(x, y), size);
}

void MainWindow::saveSettings(QSettings& settings) const {
    settings.setValue(kGeometryKey, geometry());
    settings.setValue(kFrameKey, frameGeometry());
    settings.setValue(kStateKey, saveState(0));
    settings.setValue(kMaximizedKey, isMaximized());
}
