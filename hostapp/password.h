#pragma once

#include <QString>

#include <optional>

// The sign-on password as the command line's caller gives it: the first line
// of `passwordFile` when one is named; else the environment variable
// VANDRA_PASSWORD, which is then removed so that no child process inherits
// it; else nullopt. Throws platform::core::Exception when the file cannot be
// read. The password is never written anywhere.
std::optional<QString> givenPassword(const QString &passwordFile);

// Asks for the password on the terminal with echo off; nullopt when standard
// input is not a terminal.
std::optional<QString> promptPassword();
