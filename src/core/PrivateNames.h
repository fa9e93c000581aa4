#pragma once

#include <QString>

// The names of our own devices as an engine may print them: the hidden
// staging file beside the output (".Velmora-<UUID>.<ext>"), the private
// temporary folders ("Velmora-<UUID>"), the intermediate files in them and the
// "source.EXT" / "result.EXT" links that stand for a step's input and output.
// apply() puts the user's names in their place, so that a failure detail or a
// log line speaks only of files the user knows.
class PrivateNames {
public:
    PrivateNames() = default;
    // `input` and `output`: the user's file and the output it was given;
    // `staging`: the hidden path the last step writes.
    PrivateNames(const QString &input, const QString &output, const QString &staging);

    // The same, for a step that reads `stepInput` and writes `stepOutput`
    // (the user's files, the staging path or intermediate files).
    PrivateNames forStep(const QString &stepInput, const QString &stepOutput) const;

    // `text` with every private name replaced by the user's name for it.
    QString apply(const QString &text) const;

    // apply(), and the user's own files by their names alone rather than
    // their whole paths: for a failure's text, which the row shows in a few
    // lines.
    QString forMessage(const QString &text) const;

    // The user's name for `path`: a file name, or for an intermediate file
    // what it was made from.
    QString nameOf(const QString &path) const;

private:
    QString m_input;
    QString m_output;
    QString m_staging;
    QString m_stepInput;
    QString m_stepOutput;
};
