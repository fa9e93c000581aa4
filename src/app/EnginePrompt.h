#pragma once

#include <QString>
#include <QStringList>
#include <QUuid>

// What the engine prompt asks for before a run: the engines to install or
// repair, what for, and how many queued files could convert already.
struct EnginePrompt {
    QUuid id;             // new for every prompt, so each one is a new sheet
    QStringList toolIDs;  // first-seen order
    QString purpose;      // "to convert … to …"
    qint64 readyCount = 0;
    qint64 totalCount = 0;

    bool operator==(const EnginePrompt &) const = default;
};

size_t qHash(const EnginePrompt &prompt, size_t seed = 0);
