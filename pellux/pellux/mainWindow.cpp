/*
 * Builds the Done/Cancel window, keeps its geometry and state in settings, and loads, saves or
 * builds the two-layer document in the shared composition. Done sets the accepted flag before
 * closing and Cancel only closes, so isAccepted tells the two apart once the window is gone.
 * Loading clears the composition first and falls back to the default layers when the preset does
 * not give exactly two.
 */
#include "pellux/mainWindow.h"

#include <QDomDocument>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include "pellux/composition.h"
#include "pellux/filterMgr.h"
#include "pellux/layer.h"
#include "pellux/presetDocument.h"

namespace {
const QString kGeometry = QStringLiteral("MainWindow/geometry");
const QString kState = QStringLiteral("MainWindow/state");
}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("MainWindow"));
    // Closing only hides the window, so isAccepted and saveSettings can still be called on it
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(tr("Cancel"), central);
    auto* done = new QPushButton(tr("Done"), central);
    done->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(done);
    layout->addLayout(buttons);
    setCentralWidget(central);
    connect(done, &QPushButton::clicked, this, &MainWindow::accept);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
}

MainWindow::~MainWindow() = default;

void MainWindow::restoreSettings(QSettings& settings) {
    const QByteArray geometry = settings.value(kGeometry).toByteArray();
    // No stored geometry, or geometry Qt cannot apply, is treated as a first run: the window opens
    // maximised and the stored state is ignored.
    if (geometry.isEmpty() || !restoreGeometry(geometry)) {
        showMaximized();
    } else {
        restoreState(settings.value(kState).toByteArray());
        show();
    }
}

void MainWindow::saveSettings(QSettings& settings) const {
    settings.setValue(kGeometry, saveGeometry());
    settings.setValue(kState, saveState());
}

void MainWindow::loadPreset(QIODevice* device) {
    Composition* composition = Composition::instance();
    QDomDocument document;
    if (!device || !composition || !PresetDocument::parse(*device, document)) return;
    composition->clear();
    composition->load(document.documentElement());
    // A partial read can leave any number of layers; anything but two is thrown away for the
    // default pair.
    if (composition->layers().size() != 2) {
        composition->clear();
        createDefaultComposition();
    }
}

bool MainWindow::savePreset(QIODevice* device) const {
    const Composition* composition = Composition::instance();
    return device && composition && PresetDocument::write(*device, *composition);
}

void MainWindow::createDefaultComposition() {
    Composition* composition = Composition::instance();
    if (!composition) return;
    auto* original = new Layer(QStringLiteral("Original"));
    auto* current = new Layer(QStringLiteral("Current"));
    composition->insertLayer(original);
    composition->insertLayer(current);
    composition->activate(current);
    composition->view(current);
    const FilterMgr* filters = FilterMgr::instance();
    // A preset is applied only when exactly one filter is registered; otherwise Current keeps the
    // effect it was made with.
    if (filters && filters->filters().size() == 1)
        current->setPreset(filters->filters().first()->defaultPreset());
}

void MainWindow::accept() {
    accepted_ = true;
    close();
}
