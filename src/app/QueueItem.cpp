#include "app/QueueItem.h"

#include <QHashFunctions>

// These hashes agree with the defaulted equality of queue items and their states, so both can be
// keys in Qt hash containers.
size_t qHash(const QueueItemState &state, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, static_cast<int>(state.kind()));
    // Only the fields a kind can carry are mixed in; the factory functions leave the others empty.
    switch (state.kind()) {
    case QueueItemState::Kind::done:
        seed = combine(seed, state.output());
        seed = combine(seed, state.message());
        break;
    case QueueItemState::Kind::failed:
    case QueueItemState::Kind::skipped: seed = combine(seed, state.message()); break;
    default: break;
    }
    return seed;
}

size_t qHash(const QueueItem &item, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, item.id);
    seed = combine(seed, item.url);
    return combine(seed, item.state);
}
