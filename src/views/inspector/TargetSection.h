#pragma once

#include <QWidget>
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

    // "Other files in the list go to .pdf on their own route: .odt, .txt.", or none.
    static std::optional<QString> otherFormatsNote(const ConverterViewModel &model);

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
};
