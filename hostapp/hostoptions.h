#pragma once

#include <QString>
#include <QStringList>

// What the command line of `vandra` asks for. The password is never among
// the options: other users can read a process's arguments.
struct HostOptions
{
    QString protocol; // empty when not given; else one of signOnProtocols()
    QString alias;
    QString server;
    QString user;
    QString company; // as typed; checked where it is used
    QString params;
    QString passwordFile;
    QString modulePath;
    QString screenshot;
    QString locale; // Spanish locale used when the system's is not Spanish
    QString pdf;    // --pdf: the print command's PDF goes to this file
    // Waits for an application server, in seconds as typed (see
    // chosenServerTimeouts); empty when not given.
    QString connectTimeout;
    QString callTimeout;
    bool offscreen = false;
    bool help = false;
    bool version = false;
    QString helpText;

    // Parses the arguments (the program name first). Throws
    // platform::core::Exception with a Spanish message for a bad command line.
    static HostOptions parse(const QStringList &arguments);
};
