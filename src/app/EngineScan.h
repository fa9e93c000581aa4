#pragma once

#include "core/EngineTool.h"

#include <QList>
#include <QThreadPool>
#include <functional>
#include <optional>
#include <stop_token>

class ConverterViewModel;

// The engine scans of the model. Each scan checks every known tool and looks
// for Homebrew at once, on threads of its own pool (the blocking checks never
// wait behind other work). Scans may overlap: only the newest one's results
// are applied, and the model counts as scanning until it ends.
class EngineScan {
public:
    explicit EngineScan(ConverterViewModel &model);
    ~EngineScan();

    // Starts a scan; `done` runs on the main thread once the newest scan's
    // results are in place.
    void start(std::function<void()> done);
    // Cancels the checks still running and waits for them.
    void shutdown();

private:
    void finished(quint64 generation, const QList<ToolStatus> &statuses, const std::optional<QString> &homebrew,
                  const std::optional<QString> &sandboxProblem);

    ConverterViewModel &m_model;
    quint64 m_generation = 0;
    QList<std::function<void()>> m_waiting;
    std::stop_source m_stop;
    QThreadPool m_pool;
};
