/*
 * Shows the model's log lines in a collapsible, read-only monospaced box. The header's toggled
 * signal shows or hides the box and refreshes on expanding, while refresh() does nothing when
 * collapsed. m_shownLines and m_shownOnce remember what was last put into the editor, so an
 * unchanged log is skipped, a log that only grew is appended to, and the scroll position is put
 * back afterwards.
 */
#include "views/inspector/ActivityLog.h"

#include "app/ConverterViewModel.h"
#include "views/kit/CardFrame.h"
#include "views/kit/DisclosureHeader.h"
#include "views/kit/Theme.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

ActivityLog::ActivityLog(ConverterViewModel *model, QWidget *parent)
    : QWidget(parent),
      m_model(model),
      m_header(new DisclosureHeader(QStringLiteral("text.alignleft"), QStringLiteral("Activity log"))),
      m_box(new CardFrame),
      m_text(new QPlainTextEdit)
{
    m_header->setObjectName(QStringLiteral("activityLogToggle"));
    m_text->setObjectName(QStringLiteral("activityLogText"));
    m_text->setAccessibleName(QStringLiteral("Activity log"));
    m_text->setReadOnly(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_text->setFont(Theme::monospaceFont(Theme::TextStyle::caption));
    // Both the editor and its viewport refuse drops.
    m_text->setAcceptDrops(false);
    m_text->viewport()->setAcceptDrops(false);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_text->document()->setDocumentMargin(8);
    QPalette p = m_text->palette();
    p.setColor(QPalette::Base, Qt::transparent);
    m_text->setPalette(p);

    auto *boxLayout = new QVBoxLayout(m_box);
    boxLayout->setContentsMargins(1, 1, 1, 1);
    boxLayout->addWidget(m_text);
    // Fixed height; the box stays hidden until the header is expanded.
    m_box->setFixedHeight(170);
    m_box->hide();

    connect(m_header, &DisclosureHeader::toggled, this, [this](bool expanded) {
        m_box->setVisible(expanded);
        if (expanded)
            refresh();
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(m_header);
    layout->addWidget(m_box);
}

QString ActivityLog::logText(const QStringList &lines)
{
    // An empty list shows the placeholder; otherwise there is one line per entry.
    return lines.isEmpty() ? QStringLiteral("Nothing yet.") : lines.join(QLatin1Char('\n'));
}

bool ActivityLog::isExpanded() const { return m_header->isChecked(); }

QString ActivityLog::shownText() const { return m_text->toPlainText(); }

void ActivityLog::refresh()
{
    // Collapsed, the text is not shown: it is brought up to date on expanding.
    if (!isExpanded())
        return;
    // Colour by role each time: the secondary text colour follows the theme.
    QPalette p = m_text->palette();
    const QColor ink = Theme::color(Theme::Role::secondaryText, p);
    // The palette is set only when the colour changed, so most refreshes skip it.
    if (p.color(QPalette::Text) != ink) {
        p.setColor(QPalette::Text, ink);
        m_text->setPalette(p);
    }
    const QStringList &lines = m_model->logLines();
    // m_shownOnce is needed because on the first refresh an empty log equals the empty
    // m_shownLines, yet the placeholder has not been set.
    if (m_shownOnce && lines == m_shownLines)
        return;
    QScrollBar *bar = m_text->verticalScrollBar();
    const int position = bar->value();
    // Appending needs a non-empty earlier list that is a prefix of the new one; an empty earlier
    // list means the placeholder is showing and must be replaced. E.g. shown [a, b], now [a, b,
    // c]: only c is appended.
    const bool appended = m_shownOnce && !m_shownLines.isEmpty() && lines.size() > m_shownLines.size() &&
                          std::equal(m_shownLines.cbegin(), m_shownLines.cend(), lines.cbegin());
    if (appended) {
        // New lines at the end only (the usual case during a run).
        for (qsizetype i = m_shownLines.size(); i < lines.size(); ++i)
            m_text->appendPlainText(lines.at(i));
    } else {
        // Lines that shrank or changed, or a placeholder to replace, rebuild the whole text.
        m_text->setPlainText(logText(lines));
    }
    m_shownOnce = true;
    m_shownLines = lines;
    // Puts the old scroll position back, clamped when the text got shorter.
    bar->setValue(qMin(position, bar->maximum()));
}
