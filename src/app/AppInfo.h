#pragma once

#include <QString>
#include <QUrl>

// What the application knows about itself and the fixed addresses on the
// maker's web site. The host and the support address are build settings.
namespace AppInfo {

// The version and build numbers of this build ("dev" and "0" when unset).
QString version();
QString build();
// The operating system's version as major.minor.patch.
QString osVersion();
// The machine model (/sys/class/dmi/id/product_name), or "Mac" when unknown.
QString hardwareModel();
// "Intel" on the x86-64 family, else the processor architecture's name.
QString processorName();

// The maker's web host and the address that receives problem reports.
QString makerHost();
QString supportAddress();

QUrl websiteURL();
QUrl privacyURL();
QUrl updateFeedURL();
// Homebrew's web site and its official install script.
QString homebrewWebsite();
QString homebrewInstallScriptURL();

// Whether `candidate` is a newer version than `current`: dot-separated
// whole numbers compared in turn, a missing or non-numeric piece counting as 0.
bool isVersionNewerThan(const QString &candidate, const QString &current);

// Whether a download link may be offered: https, and the maker's host or a
// subdomain of it (compared without letter case, on a "." boundary).
bool isTrustedDownloadLink(const QUrl &url);

} // namespace AppInfo
