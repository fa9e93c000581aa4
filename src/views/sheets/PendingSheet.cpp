#include "views/sheets/PendingSheet.h"

#include "views/kit/PlaceholderView.h"
#include "views/kit/TextLabel.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Stands in for a sheet with a title, a Done button and either a given text or a placeholder. A
// text is shown read-only in a monospaced box; without one, a note with the symbol and the title
// appears.
PendingSheet::PendingSheet(const QString &title, const QString &symbol, std::optional<QString> text, int width,
                           std::optional<int> height, QWidget *parent)
    : SheetDialog(width, height, parent)
{
    setWindowTitle(title);
    const Header header = makeHeader(title);
    // Done becomes the default button before the body is built, whichever branch follows.
    setDefaultButton(header.done);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    layout->addLayout(header.layout);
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
    // Without a fixed height, the sheet is kept at least 220 pixels tall.
    if (!height)
        setMinimumHeight(220);
}
