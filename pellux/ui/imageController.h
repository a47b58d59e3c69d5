#pragma once

// An image file's editor: the file's name in a read-only field and a "Browse..." button.

#include "ui/paramController.h"

#include <QLineEdit>
#include <QPushButton>

class ImageController : public ParamController {
    Q_OBJECT

public:
    ImageController(Parameter* parameter, QObject* parent);
    QLineEdit* lineEdit() const { return edit_; }
    QPushButton* browseButton() const { return browse_; }

public slots:
    void refresh() override;
    void onBrowse(bool checked);

private:
    QPointer<QLineEdit> edit_;
    QPointer<QPushButton> browse_;
};
