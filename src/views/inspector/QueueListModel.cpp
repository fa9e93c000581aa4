/*
 * Mirrors the ConverterViewModel's queue in a copy, m_items, and tells attached views what
 * changed. sync() compares that copy with the model's queue by id and by state. It also remembers
 * the selected conversion and the converting flag, because every row's subtitle and trailing
 * button depend on them. data() derives each role from an item through static helpers, which
 * QueueRowDelegate and QueueListView also call. The roles are the name, subtitle and colour,
 * tooltip, output, message and button kind.
 */
#include "views/inspector/QueueListModel.h"

#include "app/ConverterViewModel.h"

#include <QFileInfo>

namespace {

// A queued file keeps its id and URL for life: only its state can change.
bool sameRow(const QueueItem &a, const QueueItem &b) { return a.id == b.id && a.state == b.state; }

} // namespace

QueueListModel::QueueListModel(ConverterViewModel *model, QObject *parent) : QAbstractListModel(parent), m_model(model)
{
}

void QueueListModel::sync()
{
    const QList<QueueItem> &queue = m_model->queue();
    // A new target or a change in the converting flag can alter any row's subtitle or button.
    // everyRow then reports all rows, even those whose own state held.
    const bool everyRow =
        m_model->selectedConversionID() != m_selectedID || m_model->isConverting() != m_converting;
    m_selectedID = m_model->selectedConversionID();
    m_converting = m_model->isConverting();

    const qsizetype oldCount = m_items.size();
    const qsizetype newCount = queue.size();
    qsizetype common = 0;
    const qsizetype shorter = qMin(oldCount, newCount);
    // common counts leading rows whose ids match in order. For example, old [a,b,c] and new
    // [a,b,c,d] give common 3, the append case below.
    while (common < shorter && m_items.at(common).id == queue.at(common).id)
        ++common;

    // This is an append only when every old row is still a prefix of the new queue.
    if (common == oldCount && newCount > oldCount) {
        // Files added at the end; earlier rows may have changed state too.
        const QList<QueueItem> previous = m_items;
        beginInsertRows({}, int(oldCount), int(newCount) - 1);
        m_items = queue;
        endInsertRows();
        if (everyRow && oldCount > 0) {
            emit dataChanged(index(0), index(int(oldCount) - 1));
        } else {
            for (qsizetype row = 0; row < oldCount; ++row)
                if (!sameRow(previous.at(row), queue.at(row)))
                    emit dataChanged(index(int(row)), index(int(row)));
        }
        return;
    }
    // Worked example: old [a,b,c,d] and new [a,c,d] give common 1. The loop checks m_items rows
    // 2–3 against queue rows 1–2, finds them equal, and removes row 1.
    if (newCount == oldCount - 1 && common < oldCount) {
        // One row removed?
        bool oneRemoved = true;
        for (qsizetype row = common; oneRemoved && row < newCount; ++row)
            oneRemoved = m_items.at(row + 1).id == queue.at(row).id;
        if (oneRemoved) {
            beginRemoveRows({}, int(common), int(common));
            m_items = queue;
            endRemoveRows();
            if (everyRow && newCount > 0)
                emit dataChanged(index(0), index(int(newCount) - 1));
            return;
        }
    }
    // Any other difference resets the views, for example a reorder, several removals, a replaced
    // row, or additions made together with removals.
    if (common != oldCount || oldCount != newCount) {
        beginResetModel();
        m_items = queue;
        endResetModel();
        return;
    }
    // Same rows: report the runs of rows whose state changed.
    if (everyRow) {
        m_items = queue;
        if (newCount > 0)
            emit dataChanged(index(0), index(int(newCount) - 1));
        return;
    }
    // Worked example: states changed at rows 1, 2 and 4 emit dataChanged(1,2) and then
    // dataChanged(4,4). m_items is updated row by row as each run is found.
    qsizetype row = 0;
    while (row < newCount) {
        if (sameRow(m_items.at(row), queue.at(row))) {
            ++row;
            continue;
        }
        const qsizetype first = row;
        while (row < newCount && !sameRow(m_items.at(row), queue.at(row))) {
            m_items[row] = queue.at(row);
            ++row;
        }
        emit dataChanged(index(int(first)), index(int(row) - 1));
    }
}

// Only the invalid root has rows. Any valid parent gets 0, as a flat list requires.
int QueueListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_items.size()); }

QueueListModel::Subtitle QueueListModel::subtitle(const QueueItem &item, const ConverterViewModel &model)
{
    switch (item.state.kind()) {
    case QueueItemState::Kind::waiting: {
        // The format is the last suffix, lowercased. "Photo.HEIC" gives "heic", "a.tar.gz" gives
        // "gz", and a name without a dot gives an empty format.
        const QString format = QFileInfo(item.url.path()).suffix().toLower();
        const std::optional<Conversion> selected = model.selectedConversion();
        if (selected) {
            // With a target chosen, a waiting row shows the route label if the model can convert
            // its format. Otherwise it shows an orange notice naming the format, or the missing
            // extension.
            if (const std::optional<Conversion> route = model.conversion(format, selected->target))
                return {route->routeLabel(), Theme::Role::secondaryText};
            if (format.isEmpty())
                return {QStringLiteral("No conversion to .") + selected->target +
                            QStringLiteral(" for files without an extension"),
                        Theme::Role::orange};
            return {QStringLiteral("No conversion from .") + format + QStringLiteral(" to .") + selected->target,
                    Theme::Role::orange};
        }
        // Without a chosen conversion, the row just names its format.
        if (format.isEmpty())
            return {QStringLiteral("No extension"), Theme::Role::secondaryText};
        return {QStringLiteral(".") + format, Theme::Role::secondaryText};
    }
    case QueueItemState::Kind::converting: return {QStringLiteral("Converting…"), Theme::Role::secondaryText};
    case QueueItemState::Kind::done:
        // A warning of the result is MessageRole's, shown below the name.
        return {QFileInfo(item.state.output().path()).fileName(), Theme::Role::secondaryText};
    case QueueItemState::Kind::failed:
    case QueueItemState::Kind::skipped: return {item.state.message(), Theme::Role::secondaryText};
    case QueueItemState::Kind::cancelled: return {QStringLiteral("Stopped"), Theme::Role::secondaryText};
    }
    // Reached only for a kind outside the switch; it returns a Subtitle with empty text.
    return {};
}

QString QueueListModel::stateSymbol(QueueItemState::Kind kind)
{
    switch (kind) {
    case QueueItemState::Kind::waiting: return QStringLiteral("doc");
    case QueueItemState::Kind::converting: return QString();  // a spinner
    case QueueItemState::Kind::done: return QStringLiteral("checkmark.circle.fill");
    case QueueItemState::Kind::failed: return QStringLiteral("exclamationmark.triangle.fill");
    case QueueItemState::Kind::skipped: return QStringLiteral("minus.circle");
    case QueueItemState::Kind::cancelled: return QStringLiteral("stop.circle");
    }
    return {};
}

Theme::Role QueueListModel::stateColor(QueueItemState::Kind kind)
{
    switch (kind) {
    case QueueItemState::Kind::done: return Theme::Role::green;
    case QueueItemState::Kind::failed: return Theme::Role::red;
    case QueueItemState::Kind::skipped: return Theme::Role::orange;
    // waiting, converting and cancelled all use the secondary colour.
    default: return Theme::Role::secondaryText;
    }
}

// A done row offers reveal even during a conversion. Any other row can be removed only while
// nothing is converting.
QueueListModel::TrailingButton QueueListModel::trailingButton(const QueueItem &item, bool isConverting)
{
    if (item.state.kind() == QueueItemState::Kind::done)
        return TrailingButton::reveal;
    return isConverting ? TrailingButton::none : TrailingButton::remove;
}

QVariant QueueListModel::data(const QModelIndex &index, int role) const
{
    // Invalid indexes and indexes with a parent are rejected, so m_items.at() is only called on a
    // row it holds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QueueItem &item = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return QFileInfo(item.url.path()).fileName();
    case Qt::AccessibleTextRole: {
        // The accessible text adds a done row's warning, which the subtitle leaves to MessageRole.
        QString text = QFileInfo(item.url.path()).fileName() + QStringLiteral(", ") + subtitle(item, *m_model).text;
        if (item.state.kind() == QueueItemState::Kind::done && !item.state.message().isEmpty())
            text += QStringLiteral(", ") + item.state.message();
        return text;
    }
    // A local file shows its native path; any other URL shows its full string.
    case Qt::ToolTipRole: return item.url.isLocalFile() ? item.url.toLocalFile() : item.url.toString();
    case IdRole: return item.id;
    case StateRole: return int(item.state.kind());
    // Each call to SubtitleRole or SubtitleColorRole recomputes subtitle(), including its
    // conversion lookups.
    case SubtitleRole: return subtitle(item, *m_model).text;
    case SubtitleColorRole: return int(subtitle(item, *m_model).color);
    case OutputRole: return item.state.output();
    case MessageRole: return item.state.message();
    case TrailingButtonRole: return int(trailingButton(item, m_converting));
    default: return {};
    }
}
