#include "survey_client.h"

#include "survey.h"

#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <utility>

namespace {

bool isWebScheme(const QString &scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

SurveyClient::SurveyClient(QObject *parent)
    : QObject(parent), manager_(new QNetworkAccessManager(this)), totalTimer_(new QTimer(this))
{
    // Cookies that the site sets on the download go back with the upload.
    manager_->setCookieJar(new QNetworkCookieJar(manager_));
    totalTimer_->setSingleShot(true);
    connect(totalTimer_, &QTimer::timeout, this, [this] {
        if (reply_)
            reply_->abort();
    });
}

SurveyClient::~SurveyClient()
{
    drop();
}

void SurveyClient::setTimeouts(int transferMs, int totalMs)
{
    transferMs_ = transferMs;
    totalMs_ = totalMs;
}

void SurveyClient::get(const QUrl &url)
{
    start(url, nullptr);
}

void SurveyClient::post(const QUrl &url, const QByteArray &formBody)
{
    start(url, &formBody);
}

void SurveyClient::drop()
{
    totalTimer_->stop();
    pending_ = false;
    if (QNetworkReply *reply = reply_) {
        reply_ = nullptr;
        disconnect(reply, nullptr, this, nullptr);
        ended_ = reply;
    }
    endReply();
}

void SurveyClient::endReply()
{
    QNetworkReply *reply = ended_;
    if (!reply)
        return;
    ended_ = nullptr;
    delete reply;
    // An aborted reply leaves its connection to Qt's network thread, which goes on reading an
    // endless body into memory; dropping the connections ends that thread and closes them all.
    // The client makes a request or two in all: no connection is worth keeping.
    manager_->clearConnectionCache();
}

void SurveyClient::tellSoon(bool ok, const QString &text)
{
    // Told from the event loop: callers set up their state after starting the request, and
    // whoever is told may open a modal box, whose event loop would never run a deletion
    // deferred from inside the reply's own signal; the ended reply is deleted first, its
    // connection closed, so that nothing goes on reading behind the box.
    pending_ = true;
    pendingOk_ = ok;
    pendingText_ = text;
    QTimer::singleShot(0, this, [this] {
        if (!pending_)
            return;
        pending_ = false;
        endReply();
        emit finished(pendingOk_, std::exchange(pendingText_, QString()));
    });
}

void SurveyClient::start(const QUrl &url, const QByteArray *formBody)
{
    drop();
    body_.clear();
    tooLarge_ = false;
    if (!url.isValid() || !isWebScheme(url.scheme())) {
        tellSoon(false, QString());
        return;
    }

    QNetworkRequest request(url);
    request.setRawHeader("Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Mozilla/3.0 (compatible; Indy Library)"));
    request.setTransferTimeout(transferMs_);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    if (formBody) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        reply_ = manager_->post(request, *formBody);
    } else {
        reply_ = manager_->get(request);
    }

    QNetworkReply *reply = reply_;
    // Qt's network thread reads no further ahead than this: an endless body sent faster than
    // it is read here never piles up in memory. A post starts from the event loop, and a size
    // set before that start never reaches the network thread: it is set again after it.
    reply->setReadBufferSize(kMaxReplyBytes + 1);
    if (formBody)
        QMetaObject::invokeMethod(reply, [reply] { reply->setReadBufferSize(kMaxReplyBytes + 1); }, Qt::QueuedConnection);
    const QString scheme = url.scheme();
    connect(reply, &QNetworkReply::redirected, this, [reply, scheme](const QUrl &target) {
        if (target.scheme() == scheme)
            emit reply->redirectAllowed();
        else
            reply->abort();
    });
    connect(reply, &QNetworkReply::readyRead, this, &SurveyClient::readBody);
    connect(reply, &QNetworkReply::finished, this, &SurveyClient::complete);
    totalTimer_->start(totalMs_);
}

void SurveyClient::readBody()
{
    if (!reply_ || tooLarge_ || !reply_->isReadable())
        return;
    body_ += reply_->read(kMaxReplyBytes + 1 - body_.size());
    if (body_.size() > kMaxReplyBytes) {
        tooLarge_ = true;
        reply_->abort();
    } else if (totalTimer_->remainingTime() == 0) {
        // Data that never stops coming may keep the timer from its turn.
        reply_->abort();
    }
}

void SurveyClient::complete()
{
    QNetworkReply *reply = reply_;
    if (!reply)
        return;
    readBody();
    reply_ = nullptr;
    totalTimer_->stop();
    disconnect(reply, nullptr, this, nullptr);
    // Nothing more is read; the reply itself is deleted once its signal has returned.
    reply->abort();
    ended_ = reply;

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool ok = !tooLarge_ && reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
    const QString text = ok ? decodeSurveyReply(body_, reply->rawHeader("Content-Type")) : QString();
    body_.clear();
    tellSoon(ok, text);
}
