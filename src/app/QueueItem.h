#pragma once

#include "app/QueueItemState.h"

#include <QUrl>
#include <QUuid>

// One queued input file.
struct QueueItem {
    QUuid id;    // made when the file is queued
    QUrl url;    // the file as handed in, not standardised
    QueueItemState state;

    bool operator==(const QueueItem &) const = default;
};

size_t qHash(const QueueItem &item, size_t seed = 0);
