// The waiter a user interface installs for the answers of requests.
#include "platform/remote/requestwait.h"

#include <mutex>
#include <thread>

namespace platform::remote {

namespace {

struct Installed
{
    std::mutex lock;
    RequestWait::Waiter waiter;
    std::thread::id thread;
};

Installed &installed()
{
    static Installed one;
    return one;
}

thread_local int t_waiting = 0;

} // namespace

void RequestWait::setWaiter(Waiter waiter)
{
    Installed &i = installed();
    const std::lock_guard<std::mutex> lock(i.lock);
    i.waiter = std::move(waiter);
    i.thread = std::this_thread::get_id();
}

const RequestWait::Waiter *RequestWait::waiter()
{
    if (t_waiting > 0)
        return nullptr;
    Installed &i = installed();
    const std::lock_guard<std::mutex> lock(i.lock);
    // Set once from the window's thread; only that thread reads it.
    if (!i.waiter || i.thread != std::this_thread::get_id())
        return nullptr;
    return &i.waiter;
}

RequestWait::Scope::Scope()
{
    ++t_waiting;
}

RequestWait::Scope::~Scope()
{
    --t_waiting;
}

} // namespace platform::remote
