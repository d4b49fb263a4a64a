// linha_sim: plays a line controller against the station (see README.md).
#include "AplipackServer.h"
#include "TorfresmaClient.h"
#include "Wire.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <QTimer>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace {

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

int failWith(const QString &line)
{
    QTextStream(stderr) << "linha_sim: " << line << Qt::endl;
    return 1;
}

struct Settings
{
    QCommandLineParser parser;
    QCommandLineOption mode {QStringLiteral("mode"),
        QStringLiteral("Controller to play: torfresma (connects to the station) or aplipack (waits for the station)."),
        QStringLiteral("kind")};
    QCommandLineOption host {QStringLiteral("host"),
        QStringLiteral("Torfresma: station to connect to; Aplipack: address to listen on."), QStringLiteral("address"),
        QStringLiteral("127.0.0.1")};
    QCommandLineOption port {QStringLiteral("port"), QStringLiteral("TCP port."), QStringLiteral("n")};
    QCommandLineOption file {QStringLiteral("file"),
        QStringLiteral("Messages and directives, one a line (instead of the generator)."), QStringLiteral("path")};
    QCommandLineOption product {
        QStringLiteral("product"), QStringLiteral("Generator: product code."), QStringLiteral("code")};
    QCommandLineOption firstPreLabel {QStringLiteral("first-pre-label"),
        QStringLiteral("Generator: first pre-label (Torfresma: 10-digit serial; Aplipack: 7-character id)."),
        QStringLiteral("id")};
    QCommandLineOption count {QStringLiteral("count"), QStringLiteral("Generator: number of boxes."),
        QStringLiteral("n"), QStringLiteral("1")};
    QCommandLineOption weightMin {QStringLiteral("weight-min"), QStringLiteral("Generator: lightest box in kg."),
        QStringLiteral("kg"), QStringLiteral("10.000")};
    QCommandLineOption weightMax {QStringLiteral("weight-max"),
        QStringLiteral("Generator: heaviest box in kg (default: --weight-min)."), QStringLiteral("kg")};
    QCommandLineOption pieces {QStringLiteral("pieces"), QStringLiteral("Generator: pieces per box."),
        QStringLiteral("n"), QStringLiteral("1")};
    QCommandLineOption temperature {QStringLiteral("temperature"),
        QStringLiteral("Generator, Torfresma: temperature code."), QStringLiteral("c"), QStringLiteral("R")};
    QCommandLineOption lineType {QStringLiteral("line-type"), QStringLiteral("Generator, Torfresma: line type code."),
        QStringLiteral("c"), QStringLiteral("1")};
    QCommandLineOption seed {QStringLiteral("seed"), QStringLiteral("Generator: seed of the weights."),
        QStringLiteral("n"), QStringLiteral("1")};
    QCommandLineOption noReadEvery {QStringLiteral("no-read-every"),
        QStringLiteral("Generator, Aplipack: every n-th box is \"NO LEIDO\"."), QStringLiteral("n"),
        QStringLiteral("0")};
    QCommandLineOption repeatEvery {QStringLiteral("repeat-every"),
        QStringLiteral("Generator: every n-th box is sent twice."), QStringLiteral("n"), QStringLiteral("0")};
    QCommandLineOption interval {QStringLiteral("interval"), QStringLiteral("Time between messages."),
        QStringLiteral("ms"), QStringLiteral("500")};
    QCommandLineOption waitReply {QStringLiteral("wait-reply"),
        QStringLiteral("Torfresma: send the next box only after the reply (or its time-out).")};
    QCommandLineOption quiet {QStringLiteral("quiet"),
        QStringLiteral("Torfresma: a reply ends after this much silence."), QStringLiteral("ms"),
        QStringLiteral("100")};
    QCommandLineOption replyTimeout {QStringLiteral("reply-timeout"),
        QStringLiteral("Torfresma: \"sem resposta\" after this long."), QStringLiteral("ms"), QStringLiteral("5000")};
    QCommandLineOption connectTimeout {QStringLiteral("connect-timeout"),
        QStringLiteral("Torfresma: keep trying to reach the station this long."), QStringLiteral("ms"),
        QStringLiteral("5000")};
    QCommandLineOption reconnectDelay {QStringLiteral("reconnect-delay"),
        QStringLiteral("Torfresma: pause between connection attempts."), QStringLiteral("ms"), QStringLiteral("500")};
    QCommandLineOption hold {QStringLiteral("hold"),
        QStringLiteral("Aplipack: keep the connection this long after the last message."), QStringLiteral("ms"),
        QStringLiteral("1000")};
    QCommandLineOption terminator {QStringLiteral("terminator"),
        QStringLiteral("Sent after every message: none, cr, lf or crlf."), QStringLiteral("kind"),
        QStringLiteral("none")};
    QCommandLineOption timeout {QStringLiteral("timeout"), QStringLiteral("The whole run ends after this long."),
        QStringLiteral("s"), QStringLiteral("120")};

    Settings()
    {
        parser.setApplicationDescription(
            QStringLiteral("Plays a Torfresma or Aplipack line controller against the station."));
        parser.addHelpOption();
        parser.addOptions({mode, host, port, file, product, firstPreLabel, count, weightMin, weightMax, pieces,
            temperature, lineType, seed, noReadEvery, repeatEvery, interval, waitReply, quiet, replyTimeout,
            connectTimeout, reconnectDelay, hold, terminator, timeout});
    }

    int integer(const QCommandLineOption &o, int min = 0) const
    {
        bool ok = false;
        const int n = parser.value(o).toInt(&ok);
        if (!ok || n < min)
            throw std::invalid_argument(QStringLiteral("--%1 needs a whole number of at least %2")
                                            .arg(o.names().first())
                                            .arg(min)
                                            .toStdString());
        return n;
    }
    int grams(const QCommandLineOption &o) const
    {
        bool ok = false;
        const double kg = parser.value(o).toDouble(&ok);
        if (!ok || kg < 0 || kg > 1000000)
            throw std::invalid_argument(
                QStringLiteral("--%1 needs a weight in kg such as 20.350").arg(o.names().first()).toStdString());
        return qRound(kg * 1000);
    }
    QChar character(const QCommandLineOption &o) const
    {
        const QString v = parser.value(o);
        if (v.size() != 1)
            throw std::invalid_argument(
                QStringLiteral("--%1 needs one character").arg(o.names().first()).toStdString());
        return v[0];
    }
    QByteArray terminatorBytes() const
    {
        const QString t = parser.value(terminator).toLower();
        if (t == QStringLiteral("none"))
            return {};
        if (t == QStringLiteral("cr"))
            return "\r";
        if (t == QStringLiteral("lf"))
            return "\n";
        if (t == QStringLiteral("crlf"))
            return "\r\n";
        throw std::invalid_argument("--terminator is none, cr, lf or crlf");
    }

    sim::Script script(sim::Layout layout) const
    {
        if (parser.isSet(file))
            return sim::readScriptFile(parser.value(file));
        if (!parser.isSet(product) || !parser.isSet(firstPreLabel))
            throw std::invalid_argument("give --file, or --product and --first-pre-label for the generator");
        sim::Generator g;
        g.productCode = parser.value(product);
        g.firstPreLabel = parser.value(firstPreLabel);
        g.count = integer(count);
        g.minGrams = grams(weightMin);
        g.maxGrams = parser.isSet(weightMax) ? grams(weightMax) : g.minGrams;
        g.pieces = integer(pieces);
        g.temperature = character(temperature);
        g.lineType = character(lineType);
        g.seed = quint32(integer(seed));
        g.noReadEvery = integer(noReadEvery);
        g.repeatEvery = integer(repeatEvery);
        return sim::generate(g, layout);
    }
};

QString kindNote(sim::Message::Kind kind)
{
    switch (kind) {
    case sim::Message::Kind::Repeat:
        return QStringLiteral(" (repetida)");
    case sim::Message::Kind::Garbage:
        return QStringLiteral(" (lixo)");
    default:
        return {};
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("linha_sim"));
    Settings s;
    s.parser.process(app);

    std::unique_ptr<sim::Controller> controller;
    try {
        const QString mode = s.parser.value(s.mode).toLower();
        if (mode != QStringLiteral("torfresma") && mode != QStringLiteral("aplipack"))
            throw std::invalid_argument("--mode is torfresma or aplipack");
        if (!s.parser.isSet(s.port))
            throw std::invalid_argument("--port is required");
        const int port = s.integer(s.port, mode == QStringLiteral("aplipack") ? 0 : 1);
        if (port > 65535)
            throw std::invalid_argument("--port is at most 65535");
        if (mode == QStringLiteral("torfresma")) {
            sim::TorfresmaOptions o;
            o.host = s.parser.value(s.host);
            o.port = quint16(port);
            o.intervalMs = s.integer(s.interval);
            o.waitReply = s.parser.isSet(s.waitReply);
            o.quietMs = s.integer(s.quiet, 1);
            o.replyTimeoutMs = s.integer(s.replyTimeout, 1);
            o.connectTimeoutMs = s.integer(s.connectTimeout);
            o.reconnectDelayMs = s.integer(s.reconnectDelay);
            o.terminator = s.terminatorBytes();
            auto *t = new sim::TorfresmaClient(o, s.script(sim::Layout::ReadingString));
            QObject::connect(t, &sim::TorfresmaClient::boxDone, [](int n, const QString &sent, const QString &reply) {
                out() << "caixa " << n << ": " << sent << " -> "
                      << (reply.isEmpty() ? QStringLiteral("sem resposta") : reply) << Qt::endl;
            });
            QObject::connect(t, &sim::TorfresmaClient::extraReply, [](int n, const QString &reply) {
                out() << "caixa " << n << ": resposta extra: " << reply << Qt::endl;
            });
            controller.reset(t);
        } else {
            sim::AplipackOptions o;
            o.host = s.parser.value(s.host);
            o.port = quint16(port);
            o.intervalMs = s.integer(s.interval);
            o.holdMs = s.integer(s.hold);
            o.terminator = s.terminatorBytes();
            auto *a = new sim::AplipackServer(o, s.script(sim::Layout::Aplipack));
            QObject::connect(
                a, &sim::AplipackServer::messageSent, [](int n, const QString &text, sim::Message::Kind kind) {
                    out() << "mensagem " << n << ": " << text << kindNote(kind) << Qt::endl;
                });
            controller.reset(a);
        }
    } catch (const std::invalid_argument &e) {
        return failWith(QString::fromStdString(e.what()));
    }

    const int seconds = [&] {
        try {
            return s.integer(s.timeout, 1);
        } catch (const std::invalid_argument &) {
            return -1;
        }
    }();
    if (seconds < 0)
        return failWith(QStringLiteral("--timeout needs a whole number of seconds"));

    bool timedOut = false;
    sim::Controller *c = controller.get();
    QObject::connect(c, &sim::Controller::note, [](const QString &text) { out() << text << Qt::endl; });
    QObject::connect(c, &sim::Controller::finished, [&](bool ok) {
        if (ok || c->messagesSent() > 0)
            out() << c->summary() << Qt::endl;
        if (ok) {
            QCoreApplication::exit(0);
            return;
        }
        QTextStream(stderr) << "linha_sim: " << c->errorString() << Qt::endl;
        QCoreApplication::exit(timedOut ? 2 : 1);
    });
    QTimer::singleShot(std::chrono::seconds(seconds), c, [&] {
        timedOut = true;
        c->stop();
    });
    QTimer::singleShot(0, c, [c] { c->start(); });
    return app.exec();
}
