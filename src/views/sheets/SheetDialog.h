#pragma once

#include <QDialog>
#include <QList>
#include <optional>

class QAction;
class QHBoxLayout;
class QPushButton;

// The window-modal dialog that stands for a sheet over the main window.
// Shown with open(), never exec(). It has a fixed width, and a fixed height
// unless its content decides it; on a screen smaller than that it takes the
// screen's available size instead (what does not fit scrolls in its middle). Return presses the default button only
// (every other push button loses its automatic-default role when shown);
// Escape and the window manager's close box take the cancel path, reject().
// The application's shared actions are added so their shortcuts keep working
// while the sheet is open.
class SheetDialog : public QDialog {
    Q_OBJECT
public:
    SheetDialog(int width, std::optional<int> height, QWidget *parent = nullptr);

    void setDefaultButton(QPushButton *button);
    QPushButton *defaultButton() const { return m_defaultButton; }
    void addSharedActions(const QList<QAction *> &actions);

    // The largest size the sheet may take on the screen it opens on: the
    // screen's available geometry less the window frame.
    QSize room() const;
    // Moves a shown sheet back inside the screen's available geometry when
    // a change of height took it past an edge.
    void keepOnScreen();
    // From now on the sheet keeps the size it was designed for, whatever the
    // screen: the screenshot mode pictures sheets as designed.
    void keepDesignedSize();

    void setVisible(bool visible) override;

protected:
    // A sheet's header row: its title, then the Done button, which accepts
    // the sheet. With a subtitle the two stack at the left, taking the spare
    // width, and the button keeps to the top; without one a stretch keeps
    // the button at the right.
    struct Header {
        QHBoxLayout *layout;
        QPushButton *done;
    };
    Header makeHeader(const QString &title, QWidget *subtitle = nullptr);

    void showEvent(QShowEvent *event) override;

private:
    void settleButtonRoles();
    void fitToScreen();

    QPushButton *m_defaultButton = nullptr;
    QSize m_designed;  // height 0 when the content decides it
    bool m_keepsDesignedSize = false;
};
