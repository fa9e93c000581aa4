// The step module's one entry: the program that loads the converters at its
// first conversion (see shell/StepModuleLoader.cpp) reaches them through it.
// Everything else in the module is hidden, so the module's own calls stay in
// it, while its calls into the core go to the program's core.
#include "core/StepDispatch.h"

extern "C" __attribute__((visibility("default"))) void velmoraPerformStep(const StepRunner &runner,
                                                                          const QString &from, const QString &to,
                                                                          const QString &input, const QString &output,
                                                                          const StepContext &context)
{
    ConversionEngine::performStep(runner, from, to, input, output, context);
}
