#pragma once

#include "app/QueueItem.h"
#include "views/kit/Theme.h"

#include <QAbstractListModel>
#include <QList>
#include <optional>

class ConverterViewModel;

// The file queue's rows. sync() follows the model's queue with the smallest
// change it can describe: rows appended, one row removed, states changed in
// place (one dataChanged per changed run of rows), or a reset otherwise.
class QueueListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        StateRole,          // QueueItemState::Kind as int
        SubtitleRole,
        SubtitleColorRole,  // Theme::Role as int
        OutputRole,         // the output file of a done row
        MessageRole,        // the message of a failed or skipped row, the warning of a done one
        TrailingButtonRole, // TrailingButton as int
    };
    enum class TrailingButton { none, reveal, remove };

    explicit QueueListModel(ConverterViewModel *model, QObject *parent = nullptr);

    void sync();
    const QueueItem &itemAt(int row) const { return m_items.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    struct Subtitle {
        QString text;
        Theme::Role color;
    };
    static Subtitle subtitle(const QueueItem &item, const ConverterViewModel &model);
    static QString stateSymbol(QueueItemState::Kind kind);
    static Theme::Role stateColor(QueueItemState::Kind kind);
    static TrailingButton trailingButton(const QueueItem &item, bool isConverting);

private:
    ConverterViewModel *m_model;
    QList<QueueItem> m_items;
    std::optional<QString> m_selectedID;
    bool m_converting = false;
};
