/*
 * Serves category stats to the sidebar list, one row per entry passed to setStats. An equal list
 * changes nothing. A list of another length resets the model. A same-length change emits a single
 * dataChanged over all rows, which leaves the views' selection in place. data() gives the title, a
 * spoken summary, and the raw values through the custom roles.
 */
#include "views/sidebar/CategoryListModel.h"

#include "views/kit/Formatting.h"
#include "views/shared/CategoryPresentation.h"

CategoryListModel::CategoryListModel(QObject *parent) : QAbstractListModel(parent) {}

void CategoryListModel::setStats(const QList<CategoryStat> &stats)
{
    if (stats == m_stats)
        return;
    // Rows were added or removed, which dataChanged cannot express, so the model is reset.
    if (stats.size() != m_stats.size()) {
        beginResetModel();
        m_stats = stats;
        endResetModel();
        return;
    }
    m_stats = stats;
    // The guard avoids index(-1) on an empty list.
    if (!m_stats.isEmpty())
        emit dataChanged(index(0), index(int(m_stats.size()) - 1));
}

int CategoryListModel::rowOf(ConversionCategory category) const
{
    for (int row = 0; row < m_stats.size(); ++row)
        if (m_stats.at(row).category == category)
            return row;
    // Callers that pass -1 to index() get an invalid index, which clears the current row.
    return -1;
}

int CategoryListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: no index has children.
    return parent.isValid() ? 0 : int(m_stats.size());
}

QString CategoryListModel::formatsText(qint64 count) { return Formatting::count(count) + QStringLiteral(" formats"); }

QVariant CategoryListModel::data(const QModelIndex &index, int role) const
{
    // Rejects indexes that are invalid, out of range, or belong to another model.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const CategoryStat &stat = m_stats.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return CategoryPresentation::title(stat.category);
    case Qt::AccessibleTextRole:
        // Reads as the title, the format count text and the conversion count, joined by commas.
        return CategoryPresentation::title(stat.category) + QStringLiteral(", ") + formatsText(stat.formatCount) +
               QStringLiteral(", ") + Formatting::count(stat.conversionCount) + QStringLiteral(" conversions");
    // Stored as an int; the delegate and the sidebar cast it back to ConversionCategory.
    case CategoryRole: return QVariant::fromValue(int(stat.category));
    case ConversionCountRole: return stat.conversionCount;
    case FormatCountRole: return stat.formatCount;
    default: return {};
    }
}
