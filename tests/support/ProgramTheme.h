#pragma once

// The set-up of tests that convert in process as the window does: the
// program's own theme, applied by the function the window applies it with,
// before the first test function runs. The window's font is sized in pixels
// and its palette is its own (dark here, the farther from a page's black on
// white), so a conversion that takes either from the application shows it
// in these tests as it would in the window. Such a test program links
// velmora_views and ends with VELMORA_TEST_MAIN_WITH_PROGRAM_THEME(TestClass)
// in place of QTEST_MAIN.
#include "views/kit/Theme.h"

#include <QApplication>
#include <QTest>

#include <cstdio>

namespace ProgramTheme {

// Applies the theme to the running application; false, with a line on
// standard error, when the application is not set up as the window's is.
inline bool apply(QApplication &application)
{
    Theme::apply(application, Theme::Appearance::dark);
    if (QApplication::font().pixelSize() <= 0) {
        std::fprintf(stderr, "The program's theme did not set a font sized in pixels\n");
        return false;
    }
    return true;
}

} // namespace ProgramTheme

#define VELMORA_TEST_MAIN_WITH_PROGRAM_THEME(TestObject) \
    QTEST_MAIN_WRAPPER(TestObject, QTEST_QAPP_SETUP(QApplication) if (!ProgramTheme::apply(app)) return 1;)
