#pragma once
// A dialog template as the window system reads it from memory (DLGTEMPLATEEX and its items),
// made from the program's template data. The window system then lays the dialog out in the
// template's font and dialog units itself.

#include <cstdint>
#include <vector>

#include "res/dialog_template.h"

namespace vorn::app {

// The template in WORDs; its data() is aligned as the window system needs it.
std::vector<std::uint16_t> BuildDlgTemplateEx(const res::DialogTemplate& tmpl);

// The window styles of a control and of the dialog, as in the template.
std::uint32_t Win32ControlStyle(const res::ControlTemplate& c);
std::uint32_t Win32DialogStyle(const res::DialogTemplate& tmpl);

}  // namespace vorn::app
