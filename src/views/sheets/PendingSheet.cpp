#include "views/sheets/PendingSheet.h"

#include "views/kit/PlaceholderView.h"
#include "views/kit/TextLabel.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

PendingSheet::PendingSheet(const QString &title, const QString &symbol, std::optional<QString> text, int width,
                           std::optional<int> height, QWidget *parent)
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
    layout->setSpacing(12);
    layout->addLayout(header);
    if (text) {
        auto *box = new QPlainTextEdit;
        box->setObjectName(QStringLiteral("sheetText"));
        box->setAccessibleName(title);
        box->setReadOnly(true);
        box->setFont(Theme::monospaceFont(Theme::TextStyle::callout));
        box->setPlainText(*text);
        layout->addWidget(box, 1);
    } else {
        auto *note = new PlaceholderView(symbol, title, QStringLiteral("This sheet comes with the next part of the window."));
        layout->addWidget(note, 1);
    }
    if (!height)
        setMinimumHeight(220);
}
