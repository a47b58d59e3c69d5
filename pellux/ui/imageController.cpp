/*
 * Edits an image parameter through a read-only path field and a browse button: refresh shows the
 * parameter's value, and onBrowse asks for a file, remembers its folder in the settings and emits
 * changed with the new value. Both widgets sit in one container handed to the base class.
 */
#include "ui/imageController.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

#include "pellux/imageParameter.h"
#include "pellux/jobQueue.h"

ImageController::ImageController(Parameter* parameter, QObject* parent)
    : ParamController(parameter, parent) {
    auto* container = new QWidget;
    auto* layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    edit_ = new QLineEdit;
    edit_->setReadOnly(true);
    browse_ = new QPushButton(tr("Browse..."));
    // The field takes the spare width; the button keeps its own size.
    layout->addWidget(edit_, 100);
    layout->addWidget(browse_, 0);
    setWidget(container);
    connect(browse_, &QPushButton::clicked, this, &ImageController::onBrowse);
}

void ImageController::refresh() {
    if (edit_ && parameter()) {
        const QString text = parameter()->value().toString();
        // Only a null value shows None; an empty string is shown as it is.
        edit_->setText(text.isNull() ? tr("None") : text);
        // A long path shows only its end in the field: the whole of it on hovering.
        edit_->setToolTip(text);
    }
    ParamController::refresh();
}

void ImageController::onBrowse(bool) {
    if (!parameter()) return;
    QSettings settings;
    // The folder of the last chosen image, or the home folder when none was stored.
    QString folder = settings.value(QStringLiteral("imageParamDirectory")).toString();
    if (folder.isEmpty()) folder = QDir::homePath();
    // The dialog's event loop must not run inside a thumbnail render.
    if (JobQueue* jobs = JobQueue::instance()) jobs->cancelRunning();
    const QString file =
        QFileDialog::getOpenFileName(widget(), tr("Select Image"), folder,
                                     QStringLiteral("Supported Images (*.jpg *.jpeg *.png)"));
    if (file.isEmpty()) return;
    const QFileInfo info(file);
    settings.setValue(QStringLiteral("imageParamDirectory"), info.absolutePath());
    const auto* image = dynamic_cast<const ImageParameter*>(parameter());
    // An image parameter whose two extra texts are both set stores just the file name; any other
    // parameter stores the absolute path.
    const bool nameOnly = image && !image->extraText1().isNull() && !image->extraText2().isNull();
    const QString value = nameOnly ? info.fileName() : info.absoluteFilePath();
    refresh();
    // Emitted only when the parameter reports a change, so choosing the same file again issues
    // nothing.
    if (parameter()->wouldChange(value)) emit changed(QVariant(value));
}
