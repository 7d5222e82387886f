#pragma once

#include "base/Scheduler.h"
#include "platform/sim/SimWebServer.h"
#include "tabs/BrowserTabWebTransport.h"

namespace quillora {

/// HTTP as the simulated desktop serves it: every request is answered from the desktop's web
/// server, on the next turn of the main queue, with the body limits a transport applies. What the
/// tab previews fetch on the simulated desktop goes here, never out to the network.
class SimWebTransport final : public BrowserTabWebTransport {
public:
    SimWebTransport(sim::SimWebServer& server, Scheduler& scheduler)
        : m_server(server),
          m_scheduler(scheduler)
    { }

    void get(const Request& request, std::function<void(const Response&)> done) override
    {
        const sim::SimWebServer::Reply reply = m_server.get(request.url);
        Response response;
        response.completed = true;
        response.status = reply.status;
        response.mimeType = reply.mimeType;
        response.url = request.url;
        response.body = reply.body;
        if (request.maximumBytes > 0 && response.body.size() > request.maximumBytes) {
            response.body.truncate(request.maximumBytes);
            response.completed = request.cutAtLimit;
        }
        m_scheduler.post([done = std::move(done), response] { done(response); });
    }

private:
    sim::SimWebServer& m_server;
    Scheduler& m_scheduler;
};

} // namespace quillora
