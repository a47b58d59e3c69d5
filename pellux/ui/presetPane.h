#pragma once

// The preset browser: a search field above the list of presets.

#include <QWidget>

class PresetView;
class QLineEdit;

class PresetPane : public QWidget {
    Q_OBJECT

public:
    explicit PresetPane(QWidget* parent = nullptr);

    QLineEdit* searchField() const { return search_; }
    PresetView* view() const { return view_; }

public slots:
    void onClearSearch();

private:
    QLineEdit* search_;
    PresetView* view_;
};
