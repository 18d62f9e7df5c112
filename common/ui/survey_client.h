#pragma once
// The survey's two requests to the maker's site, one at a time, without blocking the window:
// a GET of the questionnaire and a form post of the answers. Every request is bounded: no
// data for transferMs ends it, and so does totalMs in all (setTimeouts), however fast the
// data comes. Only http and https are spoken; a redirect to another scheme, a status outside
// 2xx and a body larger than kMaxReplyBytes all count as a failed request; no more than that
// is ever held in memory.

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QTimer;

class SurveyClient : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kMaxReplyBytes = 64 * 1024;

    explicit SurveyClient(QObject *parent = nullptr);
    ~SurveyClient() override;

    // Starts a request; finished() follows exactly once, never before this call returns, and
    // only after the reply is ended and deleted, its connection closed. A request still
    // running, or not yet told, is dropped without its finished().
    void get(const QUrl &url);
    void post(const QUrl &url, const QByteArray &formBody);

    void setTimeouts(int transferMs, int totalMs);

signals:
    // ok: a 2xx answer arrived whole; text: its body decoded by the reply's charset.
    void finished(bool ok, const QString &text);

private:
    void start(const QUrl &url, const QByteArray *formBody);
    void drop();
    void endReply();
    void readBody();
    void complete();
    void tellSoon(bool ok, const QString &text);

    QNetworkAccessManager *manager_;
    QTimer *totalTimer_;
    QPointer<QNetworkReply> reply_;
    QPointer<QNetworkReply> ended_; // finished, to be deleted before its outcome is told
    QByteArray body_;
    bool tooLarge_ = false;
    bool pending_ = false;
    bool pendingOk_ = false;
    QString pendingText_;
    int transferMs_ = 2000;
    int totalMs_ = 10000;
};
