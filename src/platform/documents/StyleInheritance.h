#pragma once

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

// Helpers for document readers whose named styles inherit from a parent style.
namespace StyleInheritance {

// A property set in `from` overrides the one in `into`.
template <typename T>
void take(std::optional<T> &into, const std::optional<T> &from)
{
    if (from)
        into = from;
}

// The style called `name` and its ancestors, outermost ancestor first, so
// merging in order lets nearer styles win. Missing parents end the chain, and
// it stops after 16 styles so a loop of parents cannot run forever.
template <typename Style>
std::vector<const Style *> chain(const QHash<QString, Style> &styles, const QString &name,
                                 QString Style::*parent)
{
    std::vector<const Style *> found;
    QString cur = name;
    while (!cur.isEmpty() && found.size() < 16) {
        const auto it = styles.constFind(cur);
        if (it == styles.constEnd())
            break;
        found.push_back(&*it);
        cur = (*it).*parent;
    }
    return {found.rbegin(), found.rend()};
}

} // namespace StyleInheritance
