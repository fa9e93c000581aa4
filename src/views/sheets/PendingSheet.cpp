#include "views/sheets/PendingSheet.h"

#include "views/kit/TextLabel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

PendingSheet::PendingSheet(const QString &title, int width, std::optional<int> height, QWidget *parent)
    : SheetDialog(width, height, parent)
{
    setWindowTitle(title);
    auto *heading = new TextLabel(title, Theme::TextStyle::title2);
    heading->setTextStyle(Theme::TextStyle::title2, QFont::DemiBold);
    auto *done = new QPushButton(QStringLiteral("Done"));
    done->setObjectName(QStringLiteral("doneButton"));
    done->setAccessibleName(QStringLiteral("Done"));
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    setDefaultButton(done);

    auto *header = new QHBoxLayout;
    header->addWidget(heading);
    header->addStretch(1);
    header->addWidget(done);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addLayout(header);
    layout->addStretch(1);
    if (!height)
        setMinimumHeight(160);
}
