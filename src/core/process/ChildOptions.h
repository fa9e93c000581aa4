#pragma once

#include "core/process/MemoryBound.h"

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

// What one run adds to the setup every child gets.
struct ChildOptions {
    // The memory the child may take; none when not given.
    std::optional<MemoryBound> memoryBound;
    // Variables set for this child on top of the shared child environment,
    // replacing a variable of the same name.
    QList<QPair<QString, QString>> variables;
};
