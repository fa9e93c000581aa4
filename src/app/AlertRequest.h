#pragma once

#include <QString>
#include <QStringList>

// One application-modal alert.
struct AlertRequest {
    enum class Style { informational, warning };

    Style style = Style::informational;
    QString message;          // the bold first line
    QString informativeText;  // the explanation below it
    // The buttons from the default one on; empty means one default "OK".
    QStringList buttons;

    bool operator==(const AlertRequest &) const = default;
};
