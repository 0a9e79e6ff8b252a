#pragma once
// Registers the program's compiled-in pictures (toolbar images, icons).
// Safe to call more than once.

namespace velatrix::app {

void initAppResources();

}  // namespace velatrix::app
