#pragma once

#include <QString>

// Qt's own dialogs write dates (the file chooser's "modified" column) in the
// system locale, not in the default one the program sets: under C.UTF-8
// they would show English month names. Called before the application
// object exists, this makes Qt take its system locale's dates from the
// Spanish locale `name` names (es_ES, es_CO...; empty: the suite's own)
// when the environment's is not Spanish. The C library keeps the locale
// the environment gives it.
void useSpanishSystemLocale(const QString &name);
