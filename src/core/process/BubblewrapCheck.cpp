#include "core/process/BubblewrapCheck.h"

#include "core/process/CommandRunner.h"
#include "core/process/SandboxLayout.h"


#include <QStringList>

#include <mutex>

namespace BubblewrapCheck {

namespace {

// The kept answer; empty until the first question.
struct KeptAnswer {
    std::mutex mutex;
    std::optional<std::optional<QString>> problem;
};

KeptAnswer &kept()
{
    static KeptAnswer answer;
    return answer;
}

} // namespace

QString notInstalled()
{
    return QStringLiteral("bubblewrap (bwrap) is not installed");
}

std::optional<QString> problem(const QString &program)
{
    QString executable;
    QString trivial;
    try {
        executable = CommandRunner::resolveExecutable(program);
    } catch (...) {
        return notInstalled();
    }
    try {
        trivial = CommandRunner::resolveExecutable(QStringLiteral("true"));
        // The layout every engine gets, with `true` in it: what fails for
        // them (the namespaces, a mount) fails here.
        const CommandResult result =
            CommandRunner::run(executable, SandboxLayout::baseArguments() << "--" << trivial, 30.0);
        if (result.timedOut)
            return QStringLiteral("bubblewrap did not start within 30 seconds");
        if (result.exitCode == 0)
            return std::nullopt;
        // bubblewrap says why in one line ("bwrap: setting up uid map:
        // Permission denied" where user namespaces are not allowed).
        QString why = CommandRunner::summarize(result, 1).trimmed();
        if (why.startsWith(QLatin1String("bwrap: ")))
            why = why.mid(7);
        return QStringLiteral("bubblewrap cannot start here: ") + why;
    } catch (const std::exception &error) {
        return QStringLiteral("bubblewrap cannot start here: ") + QString::fromUtf8(error.what());
    }
}

std::optional<QString> refresh()
{
    std::optional<QString> found = problem();
    KeptAnswer &answer = kept();
    const std::lock_guard lock(answer.mutex);
    answer.problem = found;
    return found;
}

std::optional<QString> current()
{
    KeptAnswer &answer = kept();
    {
        const std::lock_guard lock(answer.mutex);
        if (answer.problem)
            return *answer.problem;
    }
    // Starting bubblewrap may take seconds: other threads keep reading the
    // kept answer meanwhile, and the first answer found is the one kept.
    std::optional<QString> found = problem();
    const std::lock_guard lock(answer.mutex);
    if (!answer.problem)
        answer.problem = std::move(found);
    return *answer.problem;
}

} // namespace BubblewrapCheck
