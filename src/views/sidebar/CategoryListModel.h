/*
 * Declares the list model behind the sidebar's category rows.
 */
#pragma once

#include "core/catalog/CategoryStat.h"

#include <QAbstractListModel>
#include <QList>

// The sidebar's rows: one per category, always all seven, in declaration order.
class CategoryListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    // The roles begin after Qt::UserRole, so they never clash with Qt's own roles; the row
    // delegate reads all three.
    enum Role { CategoryRole = Qt::UserRole + 1, ConversionCountRole, FormatCountRole };

    explicit CategoryListModel(QObject *parent = nullptr);

    void setStats(const QList<CategoryStat> &stats);
    int rowOf(ConversionCategory category) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    static QString formatsText(qint64 count);

private:
    QList<CategoryStat> m_stats;
};
