#pragma once

class SheetFactory;

// Gives the window's sheet router the view of every sheet: the main window's
// own (engine setup, coverage, settings, legal notices) and the shell's
// (welcome, engine prompt, install progress).
namespace SheetBuilders {

void install(SheetFactory &factory);

} // namespace SheetBuilders
