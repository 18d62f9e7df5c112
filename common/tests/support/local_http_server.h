#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests of the requests the programs send to the
// maker's site. It answers each request by its path with a scripted reply and keeps every
// request it read. Runs on the test's own event loop; link Qt6::Network.

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

class LocalHttpServer : public QObject
{
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    // How the server meets a request for one path.
    struct Reply {
        int status = 200;
        QByteArray contentType = "text/html; charset=utf-8";
        QByteArray body;
        QList<QByteArray> extraHeaders;      // whole "Name: value" lines
        bool silent = false;                 // accept, read the request, never answer
        int trickleMs = 0;                   // > 0: send one byte of the body per period
        bool endless = false;                // a chunked body of body's bytes again and again, as fast as taken
    };

    // An endless body still ends by itself: the connection is closed after this many bytes or
    // this long, whichever comes first.
    static constexpr qint64 kEndlessBytes = qint64(2) << 30;
    static constexpr int kEndlessMs = 60000;

    LocalHttpServer()
    {
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, &LocalHttpServer::accept);
    }

    quint16 port() const { return server_.serverPort(); }
    QByteArray base() const { return "http://127.0.0.1:" + QByteArray::number(port()); }

    // Paths without a reply get 404.
    void setReply(const QByteArray &path, const Reply &reply) { replies_[path] = reply; }

    QList<Request> requests;
    // The bytes of endless bodies handed to the peer's connection so far, and the connections
    // sending one that the peer still holds open.
    qint64 endlessSent = 0;
    int endlessOpen = 0;

    // A port on 127.0.0.1 where nothing listens.
    static quint16 closedPort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        return probe.serverPort();
    }

private:
    void accept()
    {
        while (QTcpSocket *socket = server_.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = buffers_[socket];
        buffer += socket->readAll();
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        Request request;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        buffers_.remove(socket);
        requests.append(request);
        answer(socket, replies_.value(request.path.split('?').value(0), Reply{404, "text/html", "not found", {}, false, 0}));
    }

    void answer(QTcpSocket *socket, const Reply &reply)
    {
        if (reply.silent)
            return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\n";
        head += "Content-Type: " + reply.contentType + "\r\n";
        if (reply.endless) {
            head += "Transfer-Encoding: chunked\r\n\r\n";
            socket->write(head);
            ++endlessOpen;
            connect(socket, &QTcpSocket::disconnected, this, [this] { --endlessOpen; });
            const QByteArray chunk = QByteArray::number(reply.body.size(), 16) + "\r\n" + reply.body + "\r\n";
            auto started = std::make_shared<QElapsedTimer>();
            started->start();
            const auto more = [this, socket, chunk, started, sent = std::make_shared<qint64>(0)] {
                // Kept a little ahead of what the peer has taken: the sender's memory stays small.
                while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < (256 << 10)) {
                    if (*sent >= kEndlessBytes || started->elapsed() >= kEndlessMs) {
                        socket->disconnectFromHost();
                        return;
                    }
                    socket->write(chunk);
                    *sent += chunk.size();
                    endlessSent += chunk.size();
                }
            };
            connect(socket, &QTcpSocket::bytesWritten, socket, more);
            more();
            return;
        }
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        head += "Connection: close\r\n";
        for (const QByteArray &line : reply.extraHeaders)
            head += line + "\r\n";
        head += "\r\n";
        socket->write(head);
        if (reply.trickleMs <= 0) {
            socket->write(reply.body);
            socket->disconnectFromHost();
            return;
        }
        auto *timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        connect(timer, &QTimer::timeout, socket, [socket, timer, sent, body = reply.body] {
            if (*sent >= body.size()) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write(body.mid((*sent)++, 1));
        });
        timer->start(reply.trickleMs);
    }

    QTcpServer server_;
    QHash<QByteArray, Reply> replies_;
    QHash<QTcpSocket *, QByteArray> buffers_;
};
