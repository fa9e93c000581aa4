/*
 * Builds the "Convert to" section. A card holds a headline with the target, source and readiness
 * badge, then a route line and the route requirements view. Below the card sit a note on other
 * formats and an empty-state label. refresh() shows only the empty label when nothing is selected;
 * otherwise it fills the card from the model and refreshes the requirements view. The note comes
 * from the static otherFormatsNote(). Its model overload reads everything from the model, while
 * refresh() passes queue formats it has cached, reading them again only when the queued ids
 * change.
 */
#include "views/inspector/TargetSection.h"

#include "app/ConverterViewModel.h"
#include "core/ConversionEngine.h"
#include "views/inspector/RouteRequirementsView.h"
#include "views/kit/TextLabel.h"
#include "views/shared/Card.h"
#include "views/shared/ReadinessBadge.h"
#include "views/shared/SectionHeader.h"
#include "views/shared/StatusBadge.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

TargetSection::TargetSection(ConverterViewModel *model, QWidget *parent)
    : QWidget(parent),
      m_model(model),
      m_card(new Card),
      m_target(new TextLabel(Theme::TextStyle::title)),
      m_source(new TextLabel(Theme::TextStyle::callout, Theme::Role::secondaryText)),
      m_badge(new StatusBadge),
      m_route(new TextLabel(Theme::TextStyle::caption, Theme::Role::secondaryText)),
      m_requirements(new RouteRequirementsView(model)),
      m_note(new TextLabel(Theme::TextStyle::caption, Theme::Role::secondaryText)),
      m_empty(new TextLabel(QStringLiteral("Pick a conversion from the list."), Theme::TextStyle::callout,
                            Theme::Role::secondaryText))
{
    setAccessibleName(QStringLiteral("Convert to"));
    // A 26-point bold font replaces the title style's font for the target's name.
    m_target->setFont(Theme::fontOfSize(26, QFont::Bold));
    m_target->setObjectName(QStringLiteral("targetFormat"));
    m_source->setObjectName(QStringLiteral("targetSource"));
    m_source->setWordWrap(true);
    m_badge->setObjectName(QStringLiteral("targetBadge"));
    // The badge's word shows whole; the source's line gives up room first.
    m_badge->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_route->setObjectName(QStringLiteral("targetRoute"));
    m_route->setWordWrap(true);
    m_note->setObjectName(QStringLiteral("otherFormatsNote"));
    m_note->setWordWrap(true);
    m_empty->setObjectName(QStringLiteral("pickConversionNote"));
    m_card->setObjectName(QStringLiteral("targetCard"));

    auto *headline = new QHBoxLayout;
    headline->setSpacing(8);
    // Baseline alignment lines up the large target text with the smaller source text beside it.
    headline->addWidget(m_target, 0, Qt::AlignBaseline);
    headline->addWidget(m_source, 0, Qt::AlignBaseline);
    headline->addStretch(1);
    headline->addWidget(m_badge, 0, Qt::AlignVCenter);
    m_card->contentLayout()->addLayout(headline);
    m_card->contentLayout()->addWidget(m_route);
    m_card->contentLayout()->addWidget(m_requirements);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new SectionHeader(QStringLiteral("Convert to"), QStringLiteral("arrow.right.circle")));
    layout->addWidget(m_card);
    layout->addWidget(m_note);
    layout->addWidget(m_empty);
}

std::optional<QString> TargetSection::otherFormatsNote(const ConverterViewModel &model)
{
    const std::optional<Conversion> selected = model.selectedConversion();
    return otherFormatsNote(selected, model.queueFormats(), [&](const QString &format) {
        return selected && model.conversion(format, selected->target).has_value();
    });
}

std::optional<QString> TargetSection::otherFormatsNote(const std::optional<Conversion> &selected,
                                                       const QStringList &queueFormats,
                                                       const std::function<bool(const QString &format)> &hasRoute)
{
    if (!selected)
        return std::nullopt;
    QStringList others;
    // A queued format is left out when sameFormat matches it to the source, or when it has no
    // route to the target. For example, with docx to pdf selected, queue formats docx, odt, txt
    // and png, and routes only for odt and txt, the note reads "Other files in the list go to .pdf
    // on their own route: .odt, .txt."
    for (const QString &format : queueFormats)
        if (!ConversionEngine::sameFormat(format, selected->source) && hasRoute(format))
            others.append(QStringLiteral(".") + format);
    // When no other format has its own route to the target, there is no note.
    if (others.isEmpty())
        return std::nullopt;
    return QStringLiteral("Other files in the list go to .") + selected->target +
           QStringLiteral(" on their own route: ") + others.join(QStringLiteral(", ")) + QStringLiteral(".");
}

void TargetSection::refresh()
{
    const std::optional<Conversion> selected = m_model->selectedConversion();
    m_card->setVisible(selected.has_value());
    m_empty->setVisible(!selected);
    // The card and the empty label are already toggled above. Only the note still needs hiding
    // before the early return.
    if (!selected) {
        m_note->hide();
        return;
    }
    const ConversionReadiness readiness = m_model->readiness(*selected);
    m_target->setText(selected->target.toUpper());
    m_source->setText(QStringLiteral("from ") + selected->source.toUpper());
    m_badge->setBadge(readiness.label(), ReadinessBadge::symbol(readiness), ReadinessBadge::color(readiness));
    // The route line shows only for conversions of two or more steps, but its text is set every
    // time.
    m_route->setVisible(selected->steps >= 2);
    m_route->setText(QStringLiteral("Route: ") + selected->routeLabel());
    m_requirements->refresh();
    const QList<QueueItem> &queue = m_model->queue();
    // Ids are compared in order, so a queue that was reordered also counts as changed and makes
    // the formats be read again.
    bool sameFiles = queue.size() == m_queuedIDs.size();
    for (qsizetype i = 0; sameFiles && i < queue.size(); ++i)
        sameFiles = queue.at(i).id == m_queuedIDs.at(i);
    if (!sameFiles) {
        m_queuedIDs.clear();
        m_queuedIDs.reserve(queue.size());
        for (const QueueItem &item : queue)
            m_queuedIDs.append(item.id);
        m_queueFormats = m_model->queueFormats();
    }
    const std::optional<QString> note = otherFormatsNote(selected, m_queueFormats, [this, &selected](const QString &format) {
        return m_model->conversion(format, selected->target).has_value();
    });
    m_note->setVisible(note.has_value());
    // value_or sets an empty text when there is no note, so no old note lingers in the hidden
    // label.
    m_note->setText(note.value_or(QString()));
}
