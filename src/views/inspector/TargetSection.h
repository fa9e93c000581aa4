#pragma once

#include "core/catalog/Conversion.h"

#include <QList>
#include <QStringList>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

class Card;
class ConverterViewModel;
class RouteRequirementsView;
class StatusBadge;
class TextLabel;

// "Convert to": the selected conversion's target, source and readiness, its
// route and what the route needs, and a note on queued files of other formats.
class TargetSection final : public QWidget {
    Q_OBJECT
public:
    explicit TargetSection(ConverterViewModel *model, QWidget *parent = nullptr);

    void refresh();

    // "Other files in the list go to .pdf on their own route: .odt, .txt.", or
    // none. Formats without a conversion to the target are left out: those
    // files are skipped, and their rows say so.
    static std::optional<QString> otherFormatsNote(const ConverterViewModel &model);
    static std::optional<QString> otherFormatsNote(const std::optional<Conversion> &selected,
                                                   const QStringList &queueFormats,
                                                   const std::function<bool(const QString &format)> &hasRoute);

private:
    ConverterViewModel *m_model;
    Card *m_card;
    TextLabel *m_target;
    TextLabel *m_source;
    StatusBadge *m_badge;
    TextLabel *m_route;
    RouteRequirementsView *m_requirements;
    TextLabel *m_note;
    TextLabel *m_empty;
    // The queue's formats change only when files come or go: read them again
    // only when the queued ids differ.
    QList<QUuid> m_queuedIDs;
    QStringList m_queueFormats;
};
