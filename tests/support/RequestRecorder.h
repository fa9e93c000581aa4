#pragma once

// A web server on the loopback interface that answers every request with 404
// and records the first line of each, so that a test can show that a
// conversion never reached the network. It runs on a thread of its own: the
// conversions under test block the test's thread.
#include <QByteArray>
#include <QList>

#include <arpa/inet.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

class RequestRecorder {
public:
    RequestRecorder()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(m_socket, 16) != 0 || ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::jthread([this](std::stop_token stop) { serve(stop); });
    }
    ~RequestRecorder()
    {
        m_thread.request_stop();
        if (m_thread.joinable())
            m_thread.join();
        if (m_socket >= 0)
            ::close(m_socket);
    }
    RequestRecorder(const RequestRecorder &) = delete;
    RequestRecorder &operator=(const RequestRecorder &) = delete;

    bool isListening() const { return m_port != 0; }
    int port() const { return m_port; }
    // First lines of the requests so far, and connections that sent nothing.
    QList<QByteArray> requests() const
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        return m_requests;
    }

private:
    void serve(const std::stop_token &stop)
    {
        while (!stop.stop_requested()) {
            pollfd listening{m_socket, POLLIN, 0};
            if (::poll(&listening, 1, 50) <= 0)
                continue;
            const int client = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            QByteArray request;
            char buffer[4096];
            pollfd reading{client, POLLIN, 0};
            while (!request.contains('\n') && request.size() < 65536 && ::poll(&reading, 1, 2000) > 0) {
                const ssize_t got = ::read(client, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                request.append(buffer, got);
            }
            {
                const std::lock_guard<std::mutex> lock(m_lock);
                m_requests.append(request.isEmpty() ? QByteArray("<connection>") : request.left(request.indexOf('\n')).trimmed());
            }
            static const char answer[] = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            [[maybe_unused]] const ssize_t sent = ::write(client, answer, sizeof answer - 1);
            ::close(client);
        }
    }

    int m_socket = -1;
    int m_port = 0;
    mutable std::mutex m_lock;
    QList<QByteArray> m_requests;
    std::jthread m_thread;
};
