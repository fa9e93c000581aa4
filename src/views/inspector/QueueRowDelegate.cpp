/*
 * Lays out and paints the queue's rows. Each row has a state icon or spinner on the left, the name
 * and subtitle lines in the middle, an optional round trailing button at the right, and an
 * indented divider. All geometry follows from the constants below and rowHeight. heightFor(),
 * layout() and sizeHint() share subtitleLines(), so the height a row asks for matches the lines
 * painted in it. Only failed and skipped rows, and done rows with a warning, are measured. Every
 * other row takes rowHeight without any text measuring. The view supplies the spinner frame and
 * the hovered button row, which paint() reads.
 */
#include "views/inspector/QueueRowDelegate.h"

#include "views/inspector/QueueListModel.h"
#include "views/kit/IconCache.h"
#include "views/kit/Spinner.h"
#include "views/kit/Theme.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QTextLayout>

namespace {

// Worked example: a row starting at x 0 places its text at 10 + 20 + 10 = 40, after the padding,
// the icon frame and the gap.
constexpr int horizontalPadding = 10;
constexpr int verticalPadding = 7;
constexpr int iconFrame = 20;
constexpr int iconSize = 15;
constexpr int spacing = 10;
constexpr int buttonSide = 22;
constexpr int dividerIndent = 36;

QFont nameFont() { return Theme::font(Theme::TextStyle::callout, QFont::Medium); }
QFont subtitleFont() { return Theme::font(Theme::TextStyle::caption); }

bool hasButton(const QModelIndex &index)
{
    // The button kind comes from the model's TrailingButtonRole, so the delegate and the view
    // agree on which rows have a button.
    return QueueListModel::TrailingButton(index.data(QueueListModel::TrailingButtonRole).toInt()) !=
           QueueListModel::TrailingButton::none;
}

// Where the name and subtitle go across a row.
int textLeft(int rowLeft) { return rowLeft + horizontalPadding + iconFrame + spacing; }
int textRight(const QRect &row, bool button)
{
    // Worked example: for a row from x 0 to 299, buttonRect starts at 268, so text ends at 264.
    // With textLeft 40, that leaves 224 for text.
    return button ? QueueRowDelegate::buttonRect(row).left() - 4 : row.right() - horizontalPadding;
}

QueueItemState::Kind stateOf(const QModelIndex &index)
{
    return QueueItemState::Kind(index.data(QueueListModel::StateRole).toInt());
}

// Whether the row may take more than one subtitle line: a message, or a
// result with a warning.
bool wraps(const QModelIndex &index)
{
    const auto state = stateOf(index);
    // A done row without a message stays at one line.
    return state == QueueItemState::Kind::failed || state == QueueItemState::Kind::skipped
        || (state == QueueItemState::Kind::done && !index.data(QueueListModel::MessageRole).toString().isEmpty());
}

// The subtitle's lines for text `width` wide, not yet placed. A failed or
// skipped file's message wraps; a done file's result name keeps both ends
// on one line, its warnings (a line of the message each) wrap below it;
// every other subtitle keeps its start on one line.
QList<QueueRowDelegate::TextLine> subtitleLines(const QModelIndex &index, int width)
{
    const auto state = stateOf(index);
    const QString subtitle = index.data(QueueListModel::SubtitleRole).toString();
    const auto color = Theme::Role(index.data(QueueListModel::SubtitleColorRole).toInt());
    const QFont font = subtitleFont();
    QList<QueueRowDelegate::TextLine> lines;
    // For a failed or skipped row, the subtitle is the message itself, wrapped to at most
    // maxMessageLines.
    if (state == QueueItemState::Kind::failed || state == QueueItemState::Kind::skipped) {
        const QStringList wrapped =
            QueueRowDelegate::wrappedLines(subtitle, font, width, QueueRowDelegate::maxMessageLines);
        for (const QString &text : wrapped)
            lines.append({QRect(), text, color});
        return lines;
    }
    const bool done = state == QueueItemState::Kind::done;
    // A result file name elides in the middle so its extension stays visible. Every other subtitle
    // loses its end.
    const Qt::TextElideMode elide = done ? Qt::ElideMiddle : Qt::ElideRight;
    lines.append({QRect(), QFontMetrics(font).elidedText(subtitle, elide, width), color});
    // Every warning shows: each keeps a line for those after it.
    const QString message = done ? index.data(QueueListModel::MessageRole).toString() : QString();
    const QStringList warnings = message.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Worked example: with a budget of 3 and two warnings, the first may use 3 − 0 − 1 = 2 lines,
    // leaving one for the second. With more warnings than maxMessageLines, each gets exactly one
    // line.
    const qsizetype budget = qMax<qsizetype>(QueueRowDelegate::maxMessageLines, warnings.size());
    qsizetype used = 0;
    for (qsizetype i = 0; i < warnings.size(); ++i) {
        const auto room = int(budget - used - (warnings.size() - 1 - i));
        for (const QString &text : QueueRowDelegate::wrappedLines(warnings[i], font, width, room)) {
            lines.append({QRect(), text, Theme::Role::orange});
            ++used;
        }
    }
    return lines;
}

} // namespace

QStringList QueueRowDelegate::wrappedLines(const QString &text, const QFont &font, int width, int maxLines)
{
    const QFontMetrics metrics(font);
    QStringList lines;
    // An empty text or a non-positive width still yields one, possibly empty, elided line, so
    // callers never get an empty list.
    if (width <= 0 || text.isEmpty())
        return {metrics.elidedText(text.simplified(), Qt::ElideRight, qMax(0, width))};
    // A text layout breaks lines at line separators only; a line feed would
    // stay inside a line, and painting that line would draw two.
    QString separated = text;
    // \r\n is replaced first, so it becomes one separator and not two.
    separated.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    separated.replace(QLatin1Char('\n'), QChar::LineSeparator);
    separated.replace(QLatin1Char('\r'), QChar::LineSeparator);
    QTextLayout layout(separated, font);
    QTextOption option;
    // A word wider than the line breaks anywhere instead of running past the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // Worked example: with maxLines 2, the first line is kept as laid out. On the second, the
        // rest of the text is joined by simplified() and elided into it. A maxLines of 0 or less
        // never matches, so every line is kept.
        if (lines.size() + 1 == maxLines) {
            // The last line takes the rest, cut with an ellipsis.
            const QString rest = separated.mid(line.textStart()).simplified();
            lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
            break;
        }
        // trimmed() drops the space or separator left at each break.
        lines.append(separated.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

int QueueRowDelegate::heightFor(const QModelIndex &index, int rowWidth)
{
    // Most rows hold one line: they are laid out without measuring text.
    if (!wraps(index))
        return rowHeight;
    const QRect row(0, 0, rowWidth, rowHeight);
    const qsizetype lines = subtitleLines(index, textRight(row, hasButton(index)) - textLeft(0)).size();
    // Worked example: three subtitle lines add two line spacings of the subtitle font to
    // rowHeight.
    return rowHeight + int(lines - 1) * QFontMetrics(subtitleFont()).lineSpacing();
}

QueueRowDelegate::Layout QueueRowDelegate::layout(const QRect &row, const QModelIndex &index)
{
    const int left = textLeft(row.left());
    const int width = qMax(0, textRight(row, hasButton(index)) - left);
    const QFontMetrics nameMetrics(nameFont());
    const QFontMetrics subtitleMetrics(subtitleFont());
    Layout parts;
    parts.subtitle = subtitleLines(index, width);
    // The subtitle block is one full line height, plus one line spacing for each further line,
    // matching the extra height heightFor adds.
    const int subtitleHeight =
        subtitleMetrics.height() + int(parts.subtitle.size() - 1) * subtitleMetrics.lineSpacing();
    const int textHeight = nameMetrics.height() + 2 + subtitleHeight;
    // The name, a 2-pixel gap and the subtitle block are centred vertically as one block in the
    // row.
    const int top = row.top() + (row.height() - textHeight) / 2;
    parts.name = {QRect(left, top, width, nameMetrics.height()),
                  nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, width),
                  Theme::Role::primaryText};
    int y = top + nameMetrics.height() + 2;
    for (TextLine &line : parts.subtitle) {
        line.rect = QRect(left, y, width, subtitleMetrics.height());
        y += subtitleMetrics.lineSpacing();
    }
    return parts;
}

QSize QueueRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    // The viewport width is used when there is a view, so rows are measured at the width they are
    // painted at. Below 200, 200 is used.
    const int width = qMax(view ? view->viewport()->width() : option.rect.width(), 200);
    return {width, heightFor(index, width)};
}

QRect QueueRowDelegate::buttonRect(const QRect &row)
{
    // Worked example: a row covering x 0–299 and y 0–43 gives a 22-pixel square at x 268, y 21 −
    // 11 + 1 = 11.
    return QRect(row.right() + 1 - horizontalPadding - buttonSide, row.center().y() - buttonSide / 2 + 1, buttonSide,
                 buttonSide);
}

void QueueRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QPalette pal = Theme::rowPalette(option.palette, option.state & QStyle::State_Active);
    const QRect row = option.rect;
    // Icons are fetched at the device's pixel ratio, so they stay sharp on high-density screens.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const auto state = QueueItemState::Kind(index.data(QueueListModel::StateRole).toInt());
    const auto buttonKind = QueueListModel::TrailingButton(index.data(QueueListModel::TrailingButtonRole).toInt());

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_Selected) {
        QColor fill = Theme::color(Theme::Role::accent, pal);
        // The selection fill is twice as strong while the list has focus.
        fill.setAlphaF(option.widget && option.widget->hasFocus() ? 0.2f : 0.1f);
        painter->fillRect(row, fill);
    }
    // The keyboard's row in the focused list.
    if ((option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_KeyboardFocusChange)) {
        QColor ring = Theme::color(Theme::Role::accent, pal);
        ring.setAlphaF(0.45f);
        painter->setPen(QPen(ring, 1.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(row).adjusted(1.5, 1.5, -1.5, -1.5), 6, 6);
    }

    // State symbol.
    const QRect iconBox(row.left() + horizontalPadding, row.top(), iconFrame, row.height());
    const QRect iconRect(iconBox.center().x() - iconSize / 2, iconBox.center().y() - iconSize / 2 + 1, iconSize,
                         iconSize);
    // A converting row paints the frame the view's timer last set, in place of an icon.
    if (state == QueueItemState::Kind::converting) {
        Spinner::paintFrame(*painter, QRectF(iconRect).adjusted(0.5, 0.5, -0.5, -0.5),
                            Theme::color(Theme::Role::secondaryText, pal), m_spinnerFrame);
    } else {
        painter->drawPixmap(iconRect, IconCache::pixmap(QueueListModel::stateSymbol(state),
                                                        Theme::color(QueueListModel::stateColor(state), pal),
                                                        iconSize, dpr));
    }

    // Trailing button.
    const bool button = hasButton(index);
    if (button) {
        const QRect buttonArea = buttonRect(row);
        // The circle appears only on the row the view reports as hovered over its button.
        if (m_hoveredButtonRow == index.row()) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(Theme::color(Theme::Role::disabledFill, pal));
            painter->drawEllipse(QRectF(buttonArea));
        }
        const bool reveal = buttonKind == QueueListModel::TrailingButton::reveal;
        // The magnifier is drawn at 13 pixels and the cross at 11, each centred in the 22-pixel
        // button.
        const int side = reveal ? 13 : 11;
        const QColor ink = Theme::color(reveal ? Theme::Role::primaryText : Theme::Role::secondaryText, pal);
        painter->drawPixmap(QRect(buttonArea.center().x() - side / 2 + 1, buttonArea.center().y() - side / 2 + 1,
                                  side, side),
                            IconCache::pixmap(reveal ? QStringLiteral("magnifyingglass") : QStringLiteral("xmark"), ink,
                                              side, dpr));
    }

    // Name and subtitle.
    const Layout parts = layout(row, index);
    // paint() takes its text positions from the same layout() whose line count fixed the row's
    // height.
    painter->setFont(nameFont());
    painter->setPen(Theme::color(parts.name.color, pal));
    painter->drawText(parts.name.rect, Qt::AlignLeft | Qt::AlignVCenter, parts.name.text);
    painter->setFont(subtitleFont());
    for (const TextLine &line : parts.subtitle) {
        painter->setPen(Theme::color(line.color, pal));
        painter->drawText(line.rect, Qt::AlignLeft | Qt::AlignVCenter, line.text);
    }

    // Divider, indented, under every row but the last.
    if (index.row() + 1 < index.model()->rowCount()) {
        // The line sits half a pixel below row.bottom(), so an antialiased 1-pixel pen fills
        // exactly the row's last pixel row.
        painter->setPen(QPen(Theme::color(Theme::Role::separator, pal), 1));
        painter->drawLine(QPointF(row.left() + dividerIndent, row.bottom() + 0.5),
                          QPointF(row.right(), row.bottom() + 0.5));
    }
    // restore() undoes the pen, brush, font and render hints set here before the view paints its
    // next row.
    painter->restore();
}
