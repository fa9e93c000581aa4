#pragma once

#include <QDialog>
#include <QList>
#include <optional>

class QAction;
class QHBoxLayout;
class QPushButton;

// The window-modal dialog that stands for a sheet over the main window.
// Shown with open(), never exec(). It has a fixed width, and a fixed height
// unless its content decides it. Return presses the default button only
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

    QPushButton *m_defaultButton = nullptr;
};
