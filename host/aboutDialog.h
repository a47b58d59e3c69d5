#pragma once

#include <QDialog>

struct ProductInfo;

// The product's name and version, its copyright line and a link to its web page, with OK.
class AboutDialog : public QDialog {
    Q_OBJECT

public:
    AboutDialog(const ProductInfo& product, QWidget* parent);

    // "%1 v%2.%3": product name, version text and 5.
    static QString versionText(const ProductInfo& product);

public slots:
    void onURL();
};
