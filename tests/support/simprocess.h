#pragma once
// vadrelon-pedal-sim as a program of its own on a pseudo-terminal, for the tests that run the
// built programs against it: its port, and what it received (its --log, one line of hex a
// message); and one run of such a program.
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace vadrelon::test {

struct Received {
    qint64 ms; // since the epoch
    QString hex;
};

// Announced in `announceDir`, ended by SIGTERM.
class Sim {
public:
    Sim(const QString &announceDir, const QString &log, const QStringList &extra = {});
    ~Sim();
    Sim(const Sim &) = delete;
    Sim &operator=(const Sim &) = delete;

    QString port() const { return port_; }
    // The log once it holds at least `count` messages (the program may end before the pedal
    // has read its last one) and a moment more, so that a message too many shows too.
    QList<Received> received(int count = 0) const;
    QStringList messages(int count = 0) const;

private:
    QList<Received> read() const;

    QProcess process_;
    QString log_, port_;
};

struct Outcome {
    int exitCode = -1;
    QString out, err;
    QByteArray bytes; // stdout as it came
    qint64 ms = 0;
};

// One run of a program to its end, a failure of the test when it does not end within the bound.
Outcome runProgram(const QString &program, const QStringList &args, const QProcessEnvironment &env,
                   int boundMs = 15000);

} // namespace vadrelon::test
