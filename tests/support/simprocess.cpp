/*
 * Runs the pedal simulator as a child process for the life of a Sim, takes its port from the first
 * line it prints, and reads its log back as timestamped hex messages. runProgram runs any other
 * program to its end under a time bound and gathers its exit code, output and duration.
 */
#include "support/simprocess.h"

#include "support/paths.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

namespace vadrelon::test {

Sim::Sim(const QString &announceDir, const QString &log, const QStringList &extra) : log_(log)
{
    process_.start(binDir() + "/vadrelon-pedal-sim", QStringList{"--announce-dir", announceDir, "--log", log} + extra);
    // When nothing is printed within 5 s, the port stays empty.
    if (process_.waitForReadyRead(5000))
        port_ = QString::fromLatin1(process_.readLine().trimmed());
}

Sim::~Sim()
{
    process_.terminate();
    // SIGTERM comes first so the simulator can end on its own; it is killed only after 5 s.
    if (!process_.waitForFinished(5000))
        process_.kill();
}

QList<Received> Sim::received(int count) const
{
    QElapsedTimer clock;
    clock.start();
    // The log is polled every 5 ms until it holds count messages or 3 s pass. The 50 ms after that
    // let one message too many arrive as well.
    while (read().size() < count && clock.elapsed() < 3000)
        QThread::msleep(5);
    QThread::msleep(50);
    return read();
}

QStringList Sim::messages(int count) const
{
    QStringList out;
    for (const Received &r : received(count))
        out << r.hex;
    return out;
}

QList<Received> Sim::read() const
{
    QFile f(log_);
    QList<Received> out;
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray &line : f.readAll().split('\n'))
            if (!line.isEmpty()) {
                // Each line is an ISO timestamp with milliseconds, one space, then the hex.
                const qsizetype blank = line.indexOf(' ');
                out.append({QDateTime::fromString(QString::fromLatin1(line.left(blank)), Qt::ISODateWithMs)
                                .toMSecsSinceEpoch(),
                            QString::fromLatin1(line.mid(blank + 1))});
            }
    return out;
}

Outcome runProgram(const QString &program, const QStringList &args, const QProcessEnvironment &env, int boundMs)
{
    QProcess p;
    p.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    p.start(program, args);
    Outcome o;
    if (!p.waitForFinished(boundMs)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " " << args.join(' ').toStdString() << " did not end";
        return o;
    }
    o.ms = clock.elapsed();
    // A crash reports -1, the same as a run that did not end.
    o.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    o.bytes = p.readAllStandardOutput();
    o.out = QString::fromUtf8(o.bytes);
    o.err = QString::fromUtf8(p.readAllStandardError());
    return o;
}

} // namespace vadrelon::test
