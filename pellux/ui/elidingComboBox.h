#pragma once

// A combo box that can be narrower than its longest item: the current item is drawn cut short
// with an ellipsis where it does not fit, and its full text is the tool tip then. Its size hint
// is still the width of its longest item, and its list opens that wide (held on the screen);
// its least width holds a few characters.

#include <QComboBox>

class ElidingComboBox : public QComboBox {
    Q_OBJECT

public:
    // The characters the box shows at its least width.
    static constexpr int kLeastCharacters = 8;

    explicit ElidingComboBox(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    // Keeps the box no wider than its longest item needs, measured with the font it shows them
    // in: again whenever its font or style changes (a box made before it joins a window with a
    // larger font grows with it).
    void setWidestAtLongestItem(bool on);
    // Whether the current item's text is cut short at the box's width.
    bool isElided() const;
    void showPopup() override;

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The width the current item's text is drawn in.
    int textWidth() const;
    void holdMaximum();

    bool widestAtLongest_ = false;
};
