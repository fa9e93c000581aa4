#pragma once

#include "core/StepContext.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Runs one of Velmora's own stand-in tools (sips, afconvert, avconvert,
// textutil, iconutil) in the engines' sandbox, so that a reader inside it
// finds nothing of the user's files to read but its source.
namespace StandInRunner {

// What of the source the tool reads.
enum class Source {
    file,     // the file (or package folder) alone
    document, // the document's folder too: pictures beside an HTML page
};

// Makes the command line for the given output path.
using Arguments = std::function<QStringList(const QString &output)>;

// Runs `toolID` on `input`: it sees its source read-only, its own programs
// and modules read-only, and writes its result into a private folder, from
// which the result is moved to `output`. Logs `logLine` (the tool id and the
// arguments when absent), maps the result as every tool step does and
// throws on failure. Where no sandbox can be made, the tool runs as any
// other tool step, writing `output` itself.
void run(const QString &toolID, const QString &input, Source source, const QString &output,
         const Arguments &arguments, const StepContext &context, std::optional<QString> logLine = std::nullopt);

} // namespace StandInRunner
