#include "host/aboutDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "host/productInfo.h"

// The two-string arg fills %1 and %2; arg(5) then fills %3. Example: name "Demo" and version "2"
// give "Demo v2.5".
QString AboutDialog::versionText(const ProductInfo& product) {
    return QStringLiteral("%1 v%2.%3")
        .arg(QString::fromUtf8(product.productName), QString::fromUtf8(product.version))
        .arg(5);
}

AboutDialog::AboutDialog(const ProductInfo& product, QWidget* parent) : QDialog(parent) {
    setWindowTitle(
        tr("About %1 v%2.%3")
            .arg(QString::fromUtf8(product.productName), QString::fromUtf8(product.version))
            .arg(5));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(versionText(product), this));
    if (product.copyright && *product.copyright) {
        auto* copyright = new QLabel(QString::fromUtf8(product.copyright), this);
        copyright->setObjectName(QStringLiteral("copyright"));
        layout->addWidget(copyright);
    }
    if (product.webAddress && *product.webAddress) {
        // With setOpenExternalLinks, clicking the link opens it through the desktop instead of
        // emitting a signal.
        auto* link = new QLabel(
            tr("Visit <A href=\"%1\">%1</A>...").arg(QString::fromUtf8(product.webAddress)), this);
        link->setObjectName(QStringLiteral("webAddress"));
        link->setOpenExternalLinks(true);
        layout->addWidget(link);
    }
    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    // The stretch pushes OK to the right edge.
    buttons->addStretch(100);
    auto* ok = new QPushButton(tr("OK"), this);
    ok->setFixedWidth(2 * ok->sizeHint().width());
    buttons->addWidget(ok);
    // Accepting ends exec() for a caller that shows the dialog modally.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void AboutDialog::onURL() {}
