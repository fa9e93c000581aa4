#pragma once

#include "core/StepContext.h"

#include <QString>

// E-mail (.eml) to a standalone HTML page or to plain text.
namespace ConversionEngine {

void convertEMLToHTML(const QString &input, const QString &output, const StepContext &context);
void convertEMLToText(const QString &input, const QString &output, const StepContext &context);
QString bodyContent(const QString &html);
QString plainText(const QString &html);

} // namespace ConversionEngine
