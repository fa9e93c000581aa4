/*
 * RtfWriter::write returns an empty byte array for every document.
 */
#include "RtfWriter.h"
QByteArray RtfWriter::write(const QTextDocument &) { return {}; }
