#pragma once

#include "platform/core/export.h"

#include <QString>

#include <functional>

namespace platform::remote {

// How a program with a window waits for the answers of its requests: the
// user interface sets a waiter once, and a client whose transport may be
// called from another thread then sends each request from a worker thread
// while the waiter runs on the caller's (it keeps the window painting and
// shows that it waits). Without a waiter, or on any thread but the one that
// set it, a request blocks its caller as a plain call does. The waiter
// cannot give up: the request's answer is awaited whatever it takes (the
// transport's time limits end it).
class VANDRA_EXPORT RequestWait final
{
public:
    struct Request
    {
        QString what;   // in Spanish: "la lectura de DtsPNmParpu", "el inicio de sesión"
        QString server; // "https://host:port"; empty when unknown
    };
    // Returns once `finished()` is true.
    using Waiter =
        std::function<void(const Request &request, const std::function<bool()> &finished)>;

    // Installs `waiter` for requests made on the calling thread; an empty
    // waiter removes it.
    static void setWaiter(Waiter waiter);
    // The waiter for a request made now on the calling thread: none on
    // another thread, and none inside a wait (a request a repaint makes
    // while another is out runs as a plain call, after it).
    static const Waiter *waiter();

    // Marks the calling thread as waiting while it lives.
    class VANDRA_EXPORT Scope final
    {
    public:
        Scope();
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;
    };
};

} // namespace platform::remote
