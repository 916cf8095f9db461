#pragma once
// What the window benchmarks share: the longest time the window's thread goes without
// handling events, the process's figures in /proc/self/status, and the end of a run whose
// window fails or hangs.

#include "BenchSupport.h"

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <string>
#include <unistd.h>

// The longest time the window's thread goes without handling events: a timer asked to
// run every millisecond notes the longest gap between two of its runs (the click's own
// call counts from the moment it is made).
class TStallProbe : public QObject {
public:
    TStallProbe()
    {
        FTimer.setTimerType(Qt::PreciseTimer);
        FTimer.setInterval(1);
        QObject::connect(&FTimer, &QTimer::timeout, this, [this] { Note(); });
        FTimer.start();
    }
    void Restart()
    {
        FLast = Now();
        FLongest = 0;
    }
    double Longest()
    {
        Note();
        return FLongest;
    }

private:
    void Note()
    {
        const double now = Now();
        FLongest = std::max(FLongest, now - FLast);
        FLast = now;
    }

    QTimer FTimer;
    double FLast = 0;
    double FLongest = 0;
};

// A number of /proc/self/status ("VmRSS" in kB, "Threads").
inline long StatusField(const QByteArray& name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').first().toLong();
    return -1;
}

// A window reports its failures in a modal box, which would wait for a user: its text ends
// the run (exit 2). A case that never comes back (a hung statement) ends it when the alarm()
// the benchmark set runs out (exit 3). Lives as long as the run.
class TWindowBenchGuard {
public:
    explicit TWindowBenchGuard(const char* program)
    {
        static const char* name = nullptr;
        name = program;
        std::signal(SIGALRM, [](int) {
            static const char msg[] = ": a case did not finish in time\n";
            (void)!write(2, name, std::char_traits<char>::length(name));
            (void)!write(2, msg, sizeof msg - 1);
            std::_Exit(3);
        });
        QObject::connect(&FWatch, &QTimer::timeout, [program] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                FailRun(program, QStringLiteral("the window showed: ") + box->text());
        });
        FWatch.start(1000);
    }

private:
    QTimer FWatch;
};
