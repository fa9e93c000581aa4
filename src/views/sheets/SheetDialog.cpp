#include "views/sheets/SheetDialog.h"

#include "views/kit/TextLabel.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

SheetDialog::SheetDialog(int width, std::optional<int> height, QWidget *parent) : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);
    setModal(true);
    if (height)
        setFixedSize(width, *height);
    else
        setFixedWidth(width);
}

void SheetDialog::setDefaultButton(QPushButton *button)
{
    m_defaultButton = button;
    settleButtonRoles();
}

void SheetDialog::addSharedActions(const QList<QAction *> &actions)
{
    for (QAction *action : actions)
        if (action && !this->actions().contains(action))
            addAction(action);
}

SheetDialog::Header SheetDialog::makeHeader(const QString &title, QWidget *subtitle)
{
    auto *header = new QHBoxLayout;
    auto *label = new TextLabel(title, Theme::TextStyle::title2);
    label->setTextStyle(Theme::TextStyle::title2, QFont::DemiBold);
    if (subtitle) {
        auto *titles = new QVBoxLayout;
        titles->setSpacing(4);
        titles->addWidget(label);
        titles->addWidget(subtitle);
        header->addLayout(titles, 1);
    } else {
        header->addWidget(label);
        header->addStretch();
    }
    auto *done = new QPushButton(QStringLiteral("Done"), this);
    done->setObjectName(QStringLiteral("doneButton"));
    done->setAccessibleName(done->text());
    header->addWidget(done, 0, subtitle ? Qt::AlignTop : Qt::Alignment());
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    return {header, done};
}

void SheetDialog::showEvent(QShowEvent *event)
{
    settleButtonRoles();
    QDialog::showEvent(event);
}

void SheetDialog::settleButtonRoles()
{
    for (QPushButton *button : findChildren<QPushButton *>()) {
        button->setAutoDefault(false);
        button->setDefault(button == m_defaultButton);
    }
}
