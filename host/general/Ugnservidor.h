#pragma once

// Identity of the suite's application server for the payroll programs: the
// COM class identifier in registry form and the program identifier. The
// master form's connection names this server, and the module states the same
// identity to its host, so both take it from here.
namespace Ugnservidor {

inline constexpr char16_t cServerGUID[] = u"{6B1E4A27-93C5-4D0F-8A62-1F7C3E9B5D40}";
inline constexpr char16_t cServerName[] = u"ZUdIzodi.ZUdIzodiDmr";

} // namespace Ugnservidor
