#pragma once

#include <QString>

#include <chrono>
#include <memory>

// A TCP proxy on loopback that forwards to a loopback port and holds every
// chunk for `oneWay` in each direction, as a slow link does (a round trip
// costs twice `oneWay`). Its threads end with it.
class DelayProxy final
{
public:
    DelayProxy(quint16 targetPort, std::chrono::milliseconds oneWay);
    ~DelayProxy();
    DelayProxy(const DelayProxy &) = delete;
    DelayProxy &operator=(const DelayProxy &) = delete;

    quint16 port() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
