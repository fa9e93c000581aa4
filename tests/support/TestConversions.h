#pragma once

// Catalog entries made up by the tests.
#include "core/catalog/Conversion.h"

// A one-step conversion from `from` to `to`, as the catalog would list it.
inline Conversion directConversion(const QString &from, const QString &to, const QString &category)
{
    Conversion c;
    c.id = from + "-to-" + to;
    c.source = from;
    c.target = to;
    c.route = {from, to};
    c.category = category;
    return c;
}
