#pragma once

#include <QString>
#include <QUrl>

// File-name extensions as the queue and the run use them.
namespace FileExtension {

// The text after the last dot of the URL's last path component; empty when
// there is none or the name only starts with a dot.
QString of(const QUrl &url);
// The same, lower-cased.
QString lowerOf(const QUrl &url);
// The last path component.
QString fileName(const QUrl &url);

} // namespace FileExtension
