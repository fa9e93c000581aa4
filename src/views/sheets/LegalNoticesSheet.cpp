#include "views/sheets/LegalNoticesSheet.h"

#include "views/kit/TextLabel.h"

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
    auto *header = new QHBoxLayout;
    auto *title = new TextLabel(QStringLiteral("Legal Notices"), Theme::TextStyle::title2);
    title->setTextStyle(Theme::TextStyle::title2, QFont::DemiBold);
    header->addWidget(title);
    header->addStretch();
    auto *done = new QPushButton(QStringLiteral("Done"), this);
    done->setObjectName(QStringLiteral("doneButton"));
    done->setAccessibleName(done->text());
    header->addWidget(done);
    layout->addLayout(header);

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("noticesText"));
    m_text->setAccessibleName(QStringLiteral("Legal notices"));
    m_text->setReadOnly(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setFont(Theme::monospaceFont(Theme::TextStyle::callout));
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_text->viewport()->setAutoFillBackground(false);
    m_text->setPlainText(text);
    layout->addWidget(m_text, 1);

    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    setDefaultButton(done);
}

QString LegalNoticesSheet::text() const
{
    return m_text->toPlainText();
}
