/*
 * Shows a given text read-only in a monospaced, width-wrapping box under a header with Done.
 * text() returns whatever the box holds.
 */
#include "views/sheets/LegalNoticesSheet.h"

#include "views/kit/Theme.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

LegalNoticesSheet::LegalNoticesSheet(const QString &text, QWidget *parent) : SheetDialog(720, 560, parent)
{
    setObjectName(QStringLiteral("legalSheet"));
    setWindowTitle(QStringLiteral("Legal Notices"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    const Header header = makeHeader(QStringLiteral("Legal Notices"));
    layout->addLayout(header.layout);

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("noticesText"));
    m_text->setAccessibleName(QStringLiteral("Legal notices"));
    m_text->setReadOnly(true);
    // Selection by mouse and keyboard stays on even though the box is read-only, so the text can
    // still be copied.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setFont(Theme::monospaceFont(Theme::TextStyle::callout));
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The viewport does not paint a background of its own, so the sheet's background shows behind
    // the text.
    m_text->viewport()->setAutoFillBackground(false);
    m_text->setPlainText(text);
    layout->addWidget(m_text, 1);

    setDefaultButton(header.done);
}

QString LegalNoticesSheet::text() const
{
    return m_text->toPlainText();
}
