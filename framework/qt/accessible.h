#pragma once
// The lesson as assistive technology (a screen reader, switch access) meets
// it: what the lesson says its screens and elements are (their step, what a
// picture shows, what a sign stands for, the verdict) put into Qt's terms of
// roles, names, descriptions and actions. What a screen reader hears of
// changes goes out from accessible_events.h.

namespace dulbet {

// Makes the lesson's windows and elements known to Qt's accessibility; once
// per program, before the first window is built.
void installAccessibility();
// Whether the application's accessible object holds only the windows that
// show (Orca 43, Debian 12), not every window made (Qt's own).
bool orca43LooksAtEveryWindow();

} // namespace dulbet
