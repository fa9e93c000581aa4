// Placeholders until the converters of this header are built.
#include "engine/EmailConverter.h"

#include "engine/ConversionFailure.h"

namespace ConversionEngine {

// Writes nothing for any arguments; every call throws unsupportedStep naming this function, with
// an empty second argument.
void convertEMLToHTML(const QString &input, const QString &output, const StepContext &context)
{
    Q_UNUSED(input);
    Q_UNUSED(output);
    Q_UNUSED(context);
    throw ConversionFailure::unsupportedStep(QStringLiteral("convertEMLToHTML"), QString());
}

// Same as the HTML variant: it always throws, naming convertEMLToText.
void convertEMLToText(const QString &input, const QString &output, const StepContext &context)
{
    Q_UNUSED(input);
    Q_UNUSED(output);
    Q_UNUSED(context);
    throw ConversionFailure::unsupportedStep(QStringLiteral("convertEMLToText"), QString());
}

// Returns an empty string whatever the HTML holds.
QString bodyContent(const QString &html)
{
    Q_UNUSED(html);
    return {};
}

// Also gives empty text for any input.
QString plainText(const QString &html)
{
    Q_UNUSED(html);
    return {};
}

} // namespace ConversionEngine
