/*
 * Keeps a copy of the view model's visible conversions as rows, with their ids in order and a map
 * from id to row. sync compares the id sequence with the copy and either resets the whole model
 * or, with the same ids, emits dataChanged when the tool statuses differ. data builds each row's
 * texts when asked; readiness labels and badges come from the view model at that moment, so they
 * follow its current statuses.
 */
#include "views/browser/ConversionListModel.h"

#include "app/ConverterViewModel.h"
#include "core/catalog/ConversionCategory.h"
#include "views/shared/CategoryPresentation.h"
#include "views/shared/ReadinessBadge.h"

ConversionListModel::ConversionListModel(ConverterViewModel *model, QObject *parent)
    : QAbstractListModel(parent), m_model(model)
{
}

bool ConversionListModel::sync()
{
    const QList<Conversion> &visible = m_model->visibleConversions();
    // Only the ids are compared, in order; the same ids in another order count as a new list.
    bool same = visible.size() == m_ids.size();
    for (qsizetype i = 0; same && i < visible.size(); ++i)
        same = visible.at(i).id == m_ids.at(i);

    if (!same) {
        beginResetModel();
        m_conversions = visible;
        m_ids.clear();
        m_rows.clear();
        m_ids.reserve(visible.size());
        m_rows.reserve(visible.size());
        for (qsizetype i = 0; i < visible.size(); ++i) {
            m_ids.append(visible.at(i).id);
            // rowOf looks rows up here; an id listed twice would keep its last row.
            m_rows.insert(visible.at(i).id, int(i));
        }
        // Kept so that the next sync can tell whether readiness may have changed.
        m_statuses = m_model->toolStatuses();
        endResetModel();
        return true;
    }
    // Same rows: only readiness can have changed, and only with new statuses.
    if (m_model->toolStatuses() != m_statuses) {
        m_statuses = m_model->toolStatuses();
        // With no rows index(−1) would be invalid, so nothing is emitted.
        if (!m_conversions.isEmpty())
            emit dataChanged(index(0), index(int(m_conversions.size()) - 1));
    }
    return false;
}

int ConversionListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_conversions.size());
}

QString ConversionListModel::title(const Conversion &conversion)
{
    // Source "png" and target "jpg" give "PNG → JPG".
    return conversion.source.toUpper() + QStringLiteral(" \u2192 ") + conversion.target.toUpper();
}

QString ConversionListModel::detail(const Conversion &conversion)
{
    // A one-step conversion shows its category's title, a longer one its route.
    if (conversion.steps == 1)
        return CategoryPresentation::title(conversionCategoryFromCatalogValue(conversion.category));
    return conversion.routeLabel();
}

QString ConversionListModel::kindText(ConversionKind kind)
{
    switch (kind) {
    case ConversionKind::direct: return QStringLiteral("Direct");
    case ConversionKind::same: return QStringLiteral("Same Format");
    case ConversionKind::multiStage: return QStringLiteral("Multi-stage");
    }
    // Reached only with a value outside the enum.
    return {};
}

QVariant ConversionListModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid indexes and any with a parent, as the list is flat.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Conversion &conversion = m_conversions.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return title(conversion);
    case Qt::AccessibleTextRole:
        // Screen readers get title, detail, kind and readiness in one line, separated by commas.
        return title(conversion) + QStringLiteral(", ") + detail(conversion) + QStringLiteral(", ") +
               kindText(conversion.kind) + QStringLiteral(", ") + m_model->readiness(conversion).label();
    case Qt::ToolTipRole: return conversion.routeLabel();
    case IdRole: return conversion.id;
    case CategoryRole: return int(conversionCategoryFromCatalogValue(conversion.category));
    case DetailRole: return detail(conversion);
    case KindTextRole: return kindText(conversion.kind);
    case BadgeTextRole: return m_model->readiness(conversion).label();
    case BadgeSymbolRole: return ReadinessBadge::symbol(m_model->readiness(conversion));
    case BadgeColorRole: return int(ReadinessBadge::color(m_model->readiness(conversion)));
    default: return {};
    }
}
