#pragma once

#include <QString>

// Where the host takes the sign-on password from, in this order: the first
// line of `passwordFile` when one is named; else the environment variable
// VANDRA_PASSWORD, which is then removed so that no child process inherits
// it; else a prompt on the terminal with echo off, when standard input is a
// terminal; else the empty text. Throws platform::ui::Exception when the
// file cannot be read. The password is never written anywhere.
QString readPassword(const QString &passwordFile);
