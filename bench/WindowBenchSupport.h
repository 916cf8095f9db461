#pragma once
// What the window benchmarks share: the longest time the window's thread goes without
// handling events, and the process's figures in /proc/self/status.

#include "BenchSupport.h"

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QTimer>
#include <algorithm>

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
