#pragma once

class QTextCursor;
class QTextTable;

// Inserts a `rows` × `columns` table at `cursor` in the look every document
// reader gives its tables: thin collapsed borders and a little cell padding.
QTextTable *insertBorderedTable(QTextCursor &cursor, int rows, int columns);
