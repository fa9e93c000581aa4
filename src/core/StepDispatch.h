#pragma once

#include "core/StepContext.h"
#include "core/StepRunner.h"

#include <QString>

namespace ConversionEngine {

// Runs one planned step of any kind but `chain` (which the driver unrolls
// itself). The driver's only way into the converters: defined by the
// converters library, so the core includes none of their headers.
void performStep(const StepRunner &runner, const QString &from, const QString &to, const QString &input,
                 const QString &output, const StepContext &context);

} // namespace ConversionEngine
