#pragma once

#include <QString>
#include <QStringList>

// One format of the catalog, identified by `id`.
struct SupportedFormat {
    QString id;
    QString ext;
    QStringList categories;

    bool operator==(const SupportedFormat &) const = default;
};

size_t qHash(const SupportedFormat &format, size_t seed = 0);
