#pragma once

// One small file per source format of the catalog, made at test time with the
// real tools (ffmpeg, pandoc, LibreOffice, zip, bsdtar) or our image writers.
#include <QHash>
#include <QString>

class SweepFixtures {
public:
    explicit SweepFixtures(const QString &folder);

    // The fixture of `extension`, made on first request; empty when no cheap
    // way to make one exists here (reason()).
    QString fixture(const QString &extension);
    QString reason(const QString &extension) const { return m_reasons.value(extension); }

private:
    QString make(const QString &extension);
    QString path(const QString &name) const;
    bool ffmpeg(const QStringList &arguments, const QString &output);
    bool pandoc(const QString &writer, const QString &output);
    bool office(const QString &source, const QString &filter, const QString &extension, const QString &output);
    bool writeText(const QString &output, const QByteArray &text);

    QString m_folder;
    QHash<QString, QString> m_made;
    QHash<QString, QString> m_reasons;
};
