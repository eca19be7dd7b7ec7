#pragma once

#include "appserver/http/httpserver.h"
#include "appserver/service/serversettings.h"

#include <QString>

#include <memory>
#include <thread>

// An app server over HTTP on loopback in the benchmark's own process, on a
// free port (server->address()).
class Served final
{
public:
    explicit Served(const QString &database, int workers)
    {
        appserver::ServerSettings settings;
        settings.database = database;
        appserver::HttpServer::Options options;
        options.port = 0;
        options.workers = workers;
        server = std::make_unique<appserver::HttpServer>(settings, options);
        server->bind();
        thread = std::thread([this] { server->serve(); });
    }
    ~Served()
    {
        server->stop();
        thread.join();
    }
    Served(const Served &) = delete;
    Served &operator=(const Served &) = delete;

    std::unique_ptr<appserver::HttpServer> server;
    std::thread thread;
};
