#include "converters/engines/MsgconvertParts.h"

#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace MsgconvertParts {

namespace {

const QByteArray recipientMarker = QByteArrayLiteral("__recip_version1 0_ ");
const QByteArray attachmentMarker = QByteArrayLiteral("__attach_version1 0_ ");

// Whether a storage of an attachment is a message attached to it: named as
// the "3701" property, and every part in it named as a message's parts are.
bool isAttachedMessage(const std::vector<CompoundFile::Member> &tree, const CompoundFile::Member &storage)
{
    static const QRegularExpression property(QStringLiteral("^__substg1 0_3701....$"));
    static const QRegularExpression messagePart(QStringLiteral("^(?:__recip|__attach|__substg1|__nameid|__properties)"));
    if (!property.match(QString::fromLatin1(readName(storage.nameBytes))).hasMatch())
        return false;
    return std::all_of(storage.children.begin(), storage.children.end(), [&](std::size_t child) {
        return messagePart.match(QString::fromLatin1(readName(tree[child].nameBytes))).hasMatch();
    });
}

} // namespace

QByteArray readName(const QByteArray &nameBytes)
{
    QByteArray name;
    name.reserve(nameBytes.size() / 2);
    for (qsizetype i = 0; i + 1 < nameBytes.size(); i += 2) {
        const char c = nameBytes.at(i);
        const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        name += word ? c : ' ';
    }
    return name;
}

Parts of(const std::vector<CompoundFile::Member> &tree)
{
    Parts parts;
    if (tree.empty())
        return parts;
    // Messages still to read, with how deep each lies; the walk keeps its
    // own list, as attached messages may lie deeper than a stack allows.
    std::vector<std::pair<std::size_t, int>> messages{{0, 0}};
    while (!messages.empty()) {
        const auto [message, depth] = messages.back();
        messages.pop_back();
        parts.depth = std::max(parts.depth, depth);
        for (const std::size_t index : tree[message].children) {
            const CompoundFile::Member &storage = tree[index];
            if (!storage.storage)
                continue;
            const QByteArray name = readName(storage.nameBytes);
            if (name.contains(recipientMarker)) {
                ++parts.recipients;
            } else if (name.contains(attachmentMarker)) {
                ++parts.attachments;
                for (const std::size_t inner : storage.children) {
                    if (tree[inner].storage && isAttachedMessage(tree, tree[inner]))
                        messages.emplace_back(inner, depth + 1);
                }
            }
        }
    }
    return parts;
}

} // namespace MsgconvertParts
