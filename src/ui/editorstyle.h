#pragma once
// The application's style: the one Qt picked (or -style asked for), with one icon made late.

namespace vadrelon {

// Installs the style once per application; later calls do nothing while it is in place.
void useEditorStyle();

} // namespace vadrelon
