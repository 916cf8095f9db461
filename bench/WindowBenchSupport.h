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
#include <atomic>
#include <chrono>
#include <ctime>
#include <execinfo.h>
#include <pthread.h>
#include <thread>
#include <csignal>
#include <string>
#include <unistd.h>

// The longest time the window's thread goes without handling events: a timer asked to
// run every millisecond notes the longest gap between two of its runs (the click's own
// call counts from the moment it is made).
//
// With AUDITOR_STALL_TRACE set, a watcher thread also prints the window's thread's stack to
// standard error every 20 ms it has been still for more than 40 ms: where a stall is spent.
class TStallProbe : public QObject {
public:
    TStallProbe()
    {
        FTimer.setTimerType(Qt::PreciseTimer);
        FTimer.setInterval(1);
        QObject::connect(&FTimer, &QTimer::timeout, this, [this] { Note(); });
        FTimer.start();
        if (qEnvironmentVariableIsSet("AUDITOR_STALL_TRACE"))
            StartWatcher();
    }
    ~TStallProbe()
    {
        FWatching = false;
        if (FWatcher.joinable())
            FWatcher.join();
    }
    void Restart()
    {
        FLast = Now();
        FLastCpu = ThreadCpu();
        FLongest = 0;
        FLongestBusy = 0;
    }
    double Longest()
    {
        Note();
        return FLongest;
    }
    // The most processor time the window's thread spent between two runs of the timer: a
    // gap it spent working, as opposed to one it waited in the event loop for the processor
    // (on a machine whose cores are busy, a thread woken from its wait may be run late).
    double LongestBusy()
    {
        Note();
        return FLongestBusy;
    }

private:
    static double ThreadCpu()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    }
    void Note()
    {
        const double now = Now(), cpu = ThreadCpu();
        FLongest = std::max(FLongest, now - FLast);
        FLongestBusy = std::max(FLongestBusy, cpu - FLastCpu);
        FLast = now;
        FLastCpu = cpu;
        FSeen = now;
    }

    static void PrintStack(int)
    {
        void* frames[48];
        const int n = backtrace(frames, 48);
        static const char line[] = "--- window thread still:\n";
        (void)!write(STDERR_FILENO, line, sizeof line - 1);
        backtrace_symbols_fd(frames, n, STDERR_FILENO);
    }
    void StartWatcher()
    {
        void* prime[1];
        backtrace(prime, 1); // loads what backtrace needs before any signal
        std::signal(SIGUSR2, &TStallProbe::PrintStack);
        const pthread_t window = pthread_self();
        FWatching = true;
        FWatcher = std::thread([this, window] {
            double printed = 0;
            while (FWatching) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                const double now = Now(), seen = FSeen;
                if (now - seen > 0.040 && now - printed > 0.020) {
                    printed = now;
                    pthread_kill(window, SIGUSR2);
                }
            }
        });
    }

    QTimer FTimer;
    double FLast = 0;
    double FLongest = 0;
    double FLastCpu = ThreadCpu();
    double FLongestBusy = 0;
    std::atomic<double> FSeen{Now()};
    std::atomic<bool> FWatching{false};
    std::thread FWatcher;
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
