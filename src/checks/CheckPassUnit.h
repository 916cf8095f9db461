#pragma once
// A pass over ordered rows run on a worker thread for a window or the overview: they go on
// while it reads, a cancel reaches its statement, and its findings come back on the thread
// that started it.

#include "CheckComputeUnit.h"
#include "db/AsyncRunUnit.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class TOdbcConnection;

class TCheckPassRun {
public:
    // onFinished: on the thread that made the object, through its event loop, once a pass has
    // ended; TakeFindings then gives what it came to.
    explicit TCheckPassRun(std::function<void()> onFinished);
    ~TCheckPassRun(); // stops a pass that runs and waits for it

    TCheckPassRun(const TCheckPassRun&) = delete;
    TCheckPassRun& operator=(const TCheckPassRun&) = delete;

    // Reads `pass` on `connection` (which stays with the pass until it has ended), adding to
    // `findings`; `runMode` is switched on around it (TQuery::SetRunMode).
    void Start(TOdbcConnection& connection, TCheckPass pass, const TComputedFindings& findings,
               std::function<void(bool)> runMode);
    bool Executing() const { return FAsync.Executing(); }
    // Cancels the pass and waits at most `patience` for its worker: false when it has not let go
    // of the connection by then (a server that does not answer); it is dropped when it ends.
    bool StopWithin(std::chrono::milliseconds patience) { return FAsync.StopWithin(patience); }
    // The pass that has ended: its findings, or null with the failure's message. False when
    // none has (the completion of a pass cancelled since).
    bool TakeFindings(std::shared_ptr<const TComputedFindings>& findings, QString& failure);

private:
    TAsyncRun FAsync;
    std::shared_ptr<TComputedFindings> FFindings; // the worker's while it runs
};
