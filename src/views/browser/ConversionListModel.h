#pragma once

#include "core/EngineTool.h"
#include "core/catalog/Conversion.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QStringList>

class ConverterViewModel;

// The browser's rows: the model's visible conversions, in their order. The
// list resets only when the sequence of visible ids changes; a new engine
// scan (which changes readiness, not the list) repaints the rows in place.
class ConversionListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        CategoryRole,
        DetailRole,
        KindTextRole,
        BadgeTextRole,
        BadgeSymbolRole,
        BadgeColorRole,
    };

    explicit ConversionListModel(ConverterViewModel *model, QObject *parent = nullptr);

    // Reads the model's visible list again; true when it was replaced.
    bool sync();
    int rowOf(const QString &id) const { return m_rows.value(id, -1); }
    QString idAt(int row) const { return m_ids.value(row); }
    const Conversion &conversionAt(int row) const { return m_conversions.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    static QString title(const Conversion &conversion);
    static QString detail(const Conversion &conversion);
    static QString kindText(ConversionKind kind);

private:
    ConverterViewModel *m_model;
    QList<Conversion> m_conversions;
    QStringList m_ids;
    QHash<QString, int> m_rows;
    QList<ToolStatus> m_statuses;
};
