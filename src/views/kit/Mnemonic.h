#pragma once

#include <QString>

// Text for a button or an action from data (a file name, an engine name):
// every "&" doubled, so none is taken as a keyboard mnemonic.
inline QString escapedMnemonic(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}
